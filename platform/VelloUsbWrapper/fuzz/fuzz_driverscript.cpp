// Fuzz target: receiver scripts, each line parsed as the player parses it.

#include "DriverScript.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string script(reinterpret_cast<const char*>(data), size);
    size_t begin = 0;
    while (begin <= script.size()) {
        size_t end = script.find('\n', begin);
        if (end == std::string::npos)
            end = script.size();
        ScriptCommand command;
        std::string error;
        DriverScript::parse(script.substr(begin, end - begin), command, error);
        begin = end + 1;
    }
    return 0;
}
