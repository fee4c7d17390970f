#include "cli/Cli.h"

// check, save and export over the register-file commands.
const CliCommand kFileCliCommands[] = {
    {"check", "ФАЙЛ", nullptr},
};
const int kFileCliCommandCount = 0;
