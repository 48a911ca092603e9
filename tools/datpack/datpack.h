// The datpack command table. Each command lives in its own source file and
// registers itself with DATPACK_COMMAND.
#pragma once

struct DatpackCommand {
    const char* name;
    const char* usage; // one line: arguments after the command name
    int (*run)(int argc, char** argv); // argv[0] is the command name; returns the exit status
};

void registerDatpackCommand(const DatpackCommand& command);

struct DatpackRegistrar {
    explicit DatpackRegistrar(const DatpackCommand& command) { registerDatpackCommand(command); }
};

class Stream;

// Copies everything `in` yields into a new file at outPath. On failure
// prints "datpack: FILE: CAUSE" (readError is the cause of a stream read
// error; data shorter than the stream's size "ends early") and returns 1;
// returns 0 on success.
int copyStreamToFile(Stream& in, const char* inName, const char* outPath, const char* readError);

#define DATPACK_COMMAND(id, name, usage, fn) \
    static DatpackRegistrar datpackRegistrar_##id({name, usage, fn})
