// main() of every program: the launcher with the program's own description.
#include "platform/sys/launcher.h"

int main(int argc, char** argv) { return plat::host::run(argc, argv, program_info()); }
