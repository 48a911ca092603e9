// datpack: packs, lists and inspects the show's data files.
#include "tools/datpack/datpack.h"

#include "platform/platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
// The table is a function-local static because registrars run during static initialisation, in no
// fixed order between source files; the first one to call creates it.
std::vector<DatpackCommand>& commands() {
    static std::vector<DatpackCommand> table;
    return table;
}

void printUsage(FILE* out) {
    // Sorts a copy by name, since registration order can change with the link order.
    std::vector<DatpackCommand> sorted = commands();
    std::sort(sorted.begin(), sorted.end(),
              [](const DatpackCommand& a, const DatpackCommand& b) { return std::strcmp(a.name, b.name) < 0; });
    std::fprintf(out, "usage: datpack COMMAND ARGS...\n\ncommands:\n");
    for (const DatpackCommand& c : sorted)
        std::fprintf(out, "  datpack %s %s\n", c.name, c.usage);
}
} // namespace

void registerDatpackCommand(const DatpackCommand& command) { commands().push_back(command); }

int main(int argc, char** argv) {
    // Only the first word: a command answers its own --help.
    answerHelpAndVersion(argc < 2 ? argc : 2, argv, "datpack", printUsage);
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    // The program name is dropped: "datpack list X" reaches the command with argc 2 and argv
    // {"list", "X"}.
    for (const DatpackCommand& c : commands())
        if (!std::strcmp(c.name, argv[1])) return c.run(argc - 1, argv + 1);
    std::fprintf(stderr, "datpack: unknown command \"%s\"\n", argv[1]);
    printUsage(stderr);
    return 2;
}
