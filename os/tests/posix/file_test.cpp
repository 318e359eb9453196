// Files with Windows share modes and creation dispositions, within a process
// and against a holder in another process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../helper.h"
#include "os/file.h"
#include "os/kernel.h"
#include "os/system.h"

namespace {

// Checks that opens, share modes, creation dispositions, copying, moving, deleting and permission
// changes behave as Windows callers expect on a POSIX file system. Each test works on file names
// of its own in the temp folder, which TempPath builds and Open opens. A second process holds a
// file in one test, to show that share modes reach beyond the process and end with it. Failures
// are checked through a zero handle or false result followed at once by GetLastError, since a
// further call could replace the error.
std::string TempPath(const char* name) {
  std::string dir;
  EXPECT_TRUE(os::GetKnownFolder(os::KnownFolder::Temp, &dir));
  return dir + "/" + name;
}

// Returns 0 on failure. The default disposition creates a missing file, so tests of share modes
// need not prepare one.
os::Handle Open(const std::string& path, uint32_t access, uint32_t share, uint32_t creation = os::kOpenAlways) {
  return os::CreateFile(path.c_str(), access, share, creation, os::kFileAttributeNormal);
}

constexpr uint32_t kRW = os::kGenericRead | os::kGenericWrite;
constexpr uint32_t kShareRW = os::kFileShareRead | os::kFileShareWrite;

TEST(Files, ShareModesDecideWhichOpensMayJoin) {
  const std::string path = TempPath("share.log");
  // Two opens may join only if each one's access is allowed by the other's share mode. In the
  // fourth case the newcomer shares everything but wants to write while the holder shares only
  // reading, so it fails. In the fifth the newcomer only reads, but it denies the writing that the
  // holder already has.
  struct Case {
    uint32_t firstAccess, firstShare, secondAccess, secondShare;
    bool joins;
  } cases[] = {
      {kRW, kShareRW, kRW, kShareRW, true},                          // the log file's writers
      {kRW, 0, os::kGenericRead, kShareRW, false},                   // exclusive holder
      {os::kGenericRead, os::kFileShareRead, os::kGenericRead, os::kFileShareRead, true},
      {os::kGenericRead, os::kFileShareRead, kRW, kShareRW, false},  // a writer while a reader denies writing
      {kRW, os::kFileShareRead, os::kGenericRead, os::kFileShareRead, false},  // reader that denies the holder's writing
      {kRW, os::kFileShareRead, os::kGenericRead, kShareRW, true},
  };
  for (const Case& c : cases) {
    os::Handle a = Open(path, c.firstAccess, c.firstShare);
    ASSERT_NE(a, 0u);
    os::Handle b = Open(path, c.secondAccess, c.secondShare);
    EXPECT_EQ(b != 0, c.joins) << c.firstAccess << "/" << c.firstShare << " then " << c.secondAccess << "/"
                               << c.secondShare;
    if (!b) {
      EXPECT_EQ(os::GetLastError(), os::kErrorSharingViolation);
    }
    os::CloseHandle(b);
    // Both handles are closed in each round; one left open would count as a holder in the next
    // case.
    os::CloseHandle(a);
  }
  // Closing releases the file.
  os::Handle a = Open(path, kRW, 0);
  os::CloseHandle(a);
  // An open that shares nothing fails while another handle is counted, so success here shows that
  // the close gave up the first claim.
  a = Open(path, kRW, 0);
  EXPECT_NE(a, 0u);
  os::CloseHandle(a);
}

TEST(Files, WriterFailsWhileAnotherProcessHoldsTheFile) {
  const std::string path = TempPath("held.ini");
  // Created before the helper starts, and passed to it by name so that the helper can signal
  // across the process boundary.
  os::Handle ready = os::CreateEvent(true, false, "file.ready");
  os::Handle holder = ostest::StartHelper({"file-hold", path, "r", "1", "file.ready"});  // reads, shares reading
  ASSERT_NE(holder, 0u);
  // Without this wait the next open could run before the helper has the file, and would succeed.
  ASSERT_EQ(os::WaitForSingleObject(ready, 10000), os::kWaitObject0);
  // Refused on two counts: it wants to write while the holder shares only reading, and it shares
  // nothing while the holder reads.
  EXPECT_EQ(Open(path, kRW, 0), 0u);
  EXPECT_EQ(os::GetLastError(), os::kErrorSharingViolation);
  os::Handle reader = Open(path, os::kGenericRead, kShareRW, os::kOpenExisting);
  EXPECT_NE(reader, 0u);
  os::CloseHandle(reader);
  // The holder's end frees the file.
  os::TerminateProcess(holder, 1);
  // TerminateProcess only starts the end of the process; its claim on the file is sure to be gone
  // once the process handle is signalled.
  os::WaitForSingleObject(holder, 5000);
  os::CloseHandle(holder);
  os::Handle writer = Open(path, kRW, 0);
  EXPECT_NE(writer, 0u);
  os::CloseHandle(writer);
  os::CloseHandle(ready);
}

TEST(Files, CreationDispositionsAndIo) {
  const std::string path = TempPath("disp.txt");
  // kCreateNew succeeds only if the file isn't there, so the test needs a temp folder without a
  // disp.txt from before.
  os::Handle f = Open(path, kRW, 0, os::kCreateNew);
  ASSERT_NE(f, 0u);
  uint32_t n = 0;
  ASSERT_TRUE(os::WriteFile(f, "hello world", 11, &n));
  EXPECT_EQ(n, 11u);
  // SetEndOfFile cuts at the file pointer: moving to 5 turns the 11 bytes "hello world" into the 5
  // bytes "hello".
  ASSERT_TRUE(os::SetFilePointer(f, 5, os::kFileBegin));
  ASSERT_TRUE(os::SetEndOfFile(f));
  uint64_t size = 0;
  ASSERT_TRUE(os::GetFileSize(f, &size));
  EXPECT_EQ(size, 5u);
  os::CloseHandle(f);

  EXPECT_EQ(Open(path, kRW, 0, os::kCreateNew), 0u);
  EXPECT_EQ(os::GetLastError(), os::kErrorFileExists);
  // The open succeeds and still sets kErrorAlreadyExists, which is how a caller tells an opened
  // file from a created one.
  f = Open(path, os::kGenericRead, os::kFileShareRead, os::kOpenAlways);
  EXPECT_EQ(os::GetLastError(), os::kErrorAlreadyExists);
  char buf[16] = {};
  ASSERT_TRUE(os::ReadFile(f, buf, sizeof buf, &n));
  EXPECT_EQ(std::string(buf, n), "hello");
  // The end of a file is a successful read of 0 bytes, not an error.
  ASSERT_TRUE(os::ReadFile(f, buf, sizeof buf, &n));
  EXPECT_EQ(n, 0u);  // end of file
  EXPECT_FALSE(os::WriteFile(f, "x", 1, &n));  // opened for reading only
  // A refused open leaves the file as it was: no truncation.
  EXPECT_EQ(Open(path, kRW, 0, os::kCreateAlways), 0u);
  os::CloseHandle(f);
  ASSERT_TRUE(os::FileExists(path.c_str()));

  // A missing file in an existing folder and a missing folder on the way give different errors.
  EXPECT_EQ(Open(TempPath("none.txt"), os::kGenericRead, 0, os::kOpenExisting), 0u);
  EXPECT_EQ(os::GetLastError(), os::kErrorFileNotFound);
  EXPECT_EQ(Open(TempPath("no/dir.txt"), os::kGenericRead, 0, os::kOpenExisting), 0u);
  EXPECT_EQ(os::GetLastError(), os::kErrorPathNotFound);
}

TEST(Files, CopyMoveDeleteRespectTheOpeners) {
  const std::string a = TempPath("a.log"), b = TempPath("b.log"), c = TempPath("c.log");
  os::Handle f = Open(a, kRW, kShareRW, os::kCreateAlways);
  ASSERT_TRUE(os::WriteFile(f, "rotate me", 9, nullptr));
  // An open log file (shared read and write) can be copied, not deleted.
  ASSERT_TRUE(os::CopyFile(a.c_str(), b.c_str(), true));
  // The last argument forbids overwriting, so the copy that has just succeeded makes the same call
  // fail.
  EXPECT_FALSE(os::CopyFile(a.c_str(), b.c_str(), true));
  EXPECT_EQ(os::GetLastError(), os::kErrorFileExists);
  // The handle f shares reading and writing but not deleting, so the name must stay until f is
  // closed.
  EXPECT_FALSE(os::DeleteFile(a.c_str()));
  EXPECT_EQ(os::GetLastError(), os::kErrorSharingViolation);
  os::CloseHandle(f);
  // The last argument forbids replacing b. The refused move must leave a in place, because the
  // next move takes it to c.
  EXPECT_FALSE(os::MoveFile(a.c_str(), b.c_str(), false));
  EXPECT_EQ(os::GetLastError(), os::kErrorAlreadyExists);
  ASSERT_TRUE(os::MoveFile(a.c_str(), c.c_str(), false));
  EXPECT_FALSE(os::FileExists(a.c_str()));
  ASSERT_TRUE(os::DeleteFile(c.c_str()));
  EXPECT_FALSE(os::DeleteFile(c.c_str()));
  EXPECT_EQ(os::GetLastError(), os::kErrorFileNotFound);

  // Windows separators are accepted.
  std::string dir;
  ASSERT_TRUE(os::GetKnownFolder(os::KnownFolder::CommonAppData, &dir));
  // Created with a backslash and looked up with a slash below: both spellings must reach the same
  // folder.
  std::string olk = dir + "\\olk";
  ASSERT_TRUE(os::CreateDirectory(olk.c_str()));
  EXPECT_FALSE(os::CreateDirectory(olk.c_str()));
  EXPECT_EQ(os::GetLastError(), os::kErrorAlreadyExists);
  EXPECT_TRUE(os::DirectoryExists((dir + "/olk").c_str()));
  // Only the separators change; the drive prefix stays as it is.
  EXPECT_EQ(os::NativePath("C:\\x\\y"), "C:/x/y");
}

TEST(Files, GrantEveryoneAccessKeepsTheFileUsable) {
  const std::string path = TempPath("granted.log");
  os::CloseHandle(Open(path, kRW, 0, os::kCreateAlways));
  EXPECT_TRUE(os::GrantEveryoneAccess(path.c_str()));
  os::Handle f = Open(path, kRW, os::kFileShareRead, os::kOpenExisting);
  EXPECT_NE(f, 0u);
  os::CloseHandle(f);
  // A missing path must fail, and is not created by the call.
  EXPECT_FALSE(os::GrantEveryoneAccess(TempPath("no such file").c_str()));
}

TEST(Files, GrantEveryoneAccessGivesReadAndWriteToAll) {
  namespace fs = std::filesystem;
  const std::string path = TempPath("granted_mode.log");
  os::CloseHandle(Open(path, kRW, 0, os::kCreateAlways));
  // Starts from mode 0700, with the owner's execute bit set on purpose. The grant must add reading
  // and writing for everyone without dropping that bit: 0700 with 0666 added gives 0766.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
  ASSERT_TRUE(os::GrantEveryoneAccess(path.c_str()));
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_write |
                                                fs::perms::others_read | fs::perms::others_write);
}

}  // namespace

namespace {

TEST(Files, GrantUsersFullAccessKeepsFilesAndFoldersUsable) {
  const std::string folder = TempPath("users");
  ASSERT_TRUE(os::CreateDirectory(folder.c_str()));
  EXPECT_TRUE(os::GrantUsersFullAccess(folder.c_str()));
  const std::string file = folder + "/inside.ini";
  // Creating and later deleting a file inside shows that the folder can still be used after its
  // rights were changed.
  os::CloseHandle(Open(file, kRW, 0, os::kCreateAlways));
  EXPECT_TRUE(os::GrantUsersFullAccess(file.c_str()));
  os::Handle f = Open(file, kRW, 0, os::kOpenExisting);
  EXPECT_NE(f, 0u);
  os::CloseHandle(f);
  EXPECT_TRUE(os::DeleteFile(file.c_str()));
  EXPECT_FALSE(os::GrantUsersFullAccess(TempPath("no such file").c_str()));
  EXPECT_FALSE(os::IsSymbolicLink(folder.c_str()));
  // A path that names nothing is reported as no link, the same answer as for an ordinary file or
  // folder.
  EXPECT_FALSE(os::IsSymbolicLink(TempPath("no such file").c_str()));
}

TEST(Files, GrantUsersFullAccessGivesEveryUserItsRights) {
  namespace fs = std::filesystem;
  const std::string folder = TempPath("users_mode");
  ASSERT_TRUE(os::CreateDirectory(folder.c_str()));
  fs::permissions(folder, fs::perms::owner_all);
  const std::string file = folder + "/inside.ini";
  os::CloseHandle(Open(file, kRW, 0, os::kCreateAlways));
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(os::GrantUsersFullAccess(folder.c_str()));
  ASSERT_TRUE(os::GrantUsersFullAccess(file.c_str()));
  // A folder goes from 0700 to 0777, since entering it needs the execute bit. The file below goes
  // from 0600 to 0666 and gains no execute bit.
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::all);
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                fs::perms::group_write | fs::perms::others_read |
                                                fs::perms::others_write);
}

TEST(Files, SymbolicLinksAreToldFromWhatTheyNameEvenDangling) {
  namespace fs = std::filesystem;
  const std::string target = TempPath("link_target.ini");
  os::CloseHandle(Open(target, kRW, 0, os::kCreateAlways));
  const std::string link = TempPath("link.ini"), dangling = TempPath("dangling.ini");
  fs::create_symlink(target, link);
  // The target doesn't exist, so only a check that looks at the link itself, without following it,
  // can report this one as a link.
  fs::create_symlink(TempPath("nowhere.ini"), dangling);
  EXPECT_TRUE(os::IsSymbolicLink(link.c_str()));
  EXPECT_TRUE(os::IsSymbolicLink(dangling.c_str()));
  EXPECT_FALSE(os::IsSymbolicLink(target.c_str()));
  // Rights are never changed through a link.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(os::GrantUsersFullAccess(link.c_str()));
  EXPECT_EQ(os::GetLastError(), os::kErrorAccessDenied);
  // The mode is read from the target itself: still 0600, so the refused call changed nothing
  // behind the link.
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
