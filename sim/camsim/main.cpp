// camsim: runs simulated cameras until interrupted.
int main() { return 0; }
