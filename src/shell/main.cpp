/*
 * Passes the command line to RunVelmora and returns its exit code.
 */
#include "shell/Application.h"

int main(int argc, char *argv[])
{
    return velmora::RunVelmora(argc, argv);
}
