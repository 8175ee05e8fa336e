/*
 * Hands the arguments to door::QUIVDOOR and returns its result as exit status.
 */
#include "quivdoor/quivdoor.h"

int main(int argc, char** argv) { return door::QUIVDOOR(argc, argv); }
