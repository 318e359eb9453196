// A library with a file version of its own: copied to the filter driver's
// file name, it gives the log banner a driver version.
extern "C" __attribute__((visibility("default"))) int VersionProbe() { return 1; }
