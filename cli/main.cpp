// morlind-cli: the EEPROM Editor's operations from the command line.

#include "cli/app.h"

int main(int argc, char** argv) {
    return cli::Run(argc, argv);
}
