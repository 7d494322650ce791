/*
 * Hands the command line to RunVideoConverter and returns its exit code.
 */
#include "VideoConverterApp.h"

int main(int argc, char** argv) { return RunVideoConverter(argc, argv); }
