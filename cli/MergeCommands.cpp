#include "cli/Cli.h"

// convert, merge and stats over the legacy, merge and statistics commands.
const CliCommand kMergeCliCommands[] = {
    {"stats", "ФАЙЛ", nullptr},
};
const int kMergeCliCommandCount = 0;
