// Second process of the SDK log tests. Usage: camsdk_log_peer NAME TEXT...
// Sets the log NAME up as this process's own, writes each TEXT as an entry
// (without time stamp) and closes it; exit 3 when the log does not open.
#include "log/sdk_log.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  camsdk::SdkLog log;
  log.Setup(argv[1]);
  if (!log.IsOpen()) return 3;
  for (int i = 2; i < argc; ++i) log.Write(-1, argv[i]);
  log.Close();
  return 0;
}
