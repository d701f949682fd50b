// A small program whose only purpose is the version record the build stamps into it.
int main() { return 0; }
