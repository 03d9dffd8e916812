/* A library without the export the program looks for. */
int SomethingElse(void) { return 1; }
