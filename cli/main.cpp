// morlind-cli: the EEPROM Editor's operations from the command line.

#include <string>
#include <vector>

#include "cli/app.h"
#include "platform/system.h"

int main(int argc, char** argv) {
    // UTF-8 arguments on every system (Windows passes argv in its legacy code page).
    std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    return cli::Run(static_cast<int>(arguments.size()), pointers.data());
}
