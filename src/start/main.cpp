#include "start/Start.h"

int main(int argc, char** argv) { return Start::main(argc, argv); }
