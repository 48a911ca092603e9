// A part's load that reports a failure: loading stops there, and only the
// parts whose load ran are unloaded, the loader last, then the shut-down
// hook.
#include "framework/framework.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the framework's load and unload functions on three fake parts and checks the order of the
// callbacks as text. Callbacks append tokens to one shared trace, and failingPart picks the part
// whose load reports a failure. The fixture rebuilds the global registry before a test; the tests
// then load, compare the trace, clear it, and unload. What an unload calls depends on the load
// before it, so the order of these calls matters.
std::string trace;
std::string failingPart; // "L", "A", "B" or "" for none
DemoPart partA, partB, partL;

void note(const std::string& token) {
    if (!trace.empty()) trace += ' ';
    trace += token;
}

// Notes the call before reporting, so a failing load still appears in the trace. Reporting does
// not leave the function; the loading code finds out after the callback returns. The message is a
// temporary that ends with the statement, yet tests read it much later, so they rely on the
// framework holding its own copy.
void load(const char* part) {
    note(std::string(part) + ".load");
    if (failingPart == part) reportLoadFailure((std::string("Cant load \"") + part + "\"").c_str());
}

void aLoad() { load("A"); }
void bLoad() { load("B"); }
void lLoad() { load("L"); }
void aUnload() { note("A.unload"); }
void bUnload() { note("B.unload"); }
void lUnload() { note("L.unload"); }
void lInit() { note("L.init"); }
void shutdownHook() { note("shutdown"); }

class LoadFailure : public testing::Test {
  protected:
    void SetUp() override {
        partRegistry = PartRegistry();
        trace.clear();
        failingPart.clear();
        // Registry order: A, the loader L, B.
        registerPart(&partA, aLoad, aUnload, nullptr, nullptr, nullptr);
        // The loader is registered second on purpose: its load coming first and its unload last
        // then cannot be a result of registry order. It alone has an init, which runs straight
        // after its load.
        registerPart(&partL, lLoad, lUnload, lInit, nullptr, nullptr);
        registerPart(&partB, bLoad, bUnload, nullptr, nullptr, nullptr);
        loaderPart = &partL;
        currentPart = &partL;
        setShutdownHook(shutdownHook);
    }
    void TearDown() override {
        // The hook and the registered parts are globals pointing into this file, so they are taken
        // out again for whatever runs next.
        setShutdownHook(nullptr);
        partRegistry = PartRegistry();
    }
};

TEST_F(LoadFailure, StopsAtTheFailingLoadAndUnloadsOnlyWhatWasLoaded) {
    struct Case {
        const char* failing;
        int32_t result;
        const char* loads;
        const char* unloads;
    };
    // The failing part is unloaded too, because its load did run and may have got halfway. When A
    // fails, B is absent from both lists; when L fails, even its own init is skipped.
    const Case cases[] = {
        {"", 0, "L.load L.init A.load B.load", "A.unload B.unload L.unload shutdown"},
        {"L", 1, "L.load", "L.unload shutdown"},
        {"A", 1, "L.load L.init A.load", "A.unload L.unload shutdown"},
        {"B", 1, "L.load L.init A.load B.load", "A.unload B.unload L.unload shutdown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        failingPart = c.failing;
        trace.clear();
        EXPECT_EQ(loadAllParts(), c.result);
        EXPECT_EQ(trace, c.loads);
        if (c.result == 0) {
            EXPECT_EQ(loadFailureMessage(), nullptr);
        } else {
            ASSERT_NE(loadFailureMessage(), nullptr);
            EXPECT_EQ(std::string(loadFailureMessage()), std::string("Cant load \"") + c.failing + "\"");
        }
        // Separates the unload tokens from the load tokens just compared.
        trace.clear();
        unloadAllParts();
        EXPECT_EQ(trace, c.unloads);
    }
}

TEST_F(LoadFailure, LoadsInStagesInTheOrderOfLoadAllParts) {
    struct Case {
        const char* failing;
        bool loader;       // partL is the loader part
        const char* calls; // each call's loads, separated by " | "
        LoadStep result;
        const char* unloads;
    };
    // The call that loads the last part already returns Done; an extra call to find the end would
    // leave a trailing bar in the trace. Without a loader, L is an ordinary part: it loads and
    // unloads in registry order and its init is not called.
    const Case cases[] = {
        {"", true, "L.load L.init | A.load | B.load", LoadStep::Done, "A.unload B.unload L.unload shutdown"},
        {"L", true, "L.load", LoadStep::Failed, "L.unload shutdown"},
        {"A", true, "L.load L.init | A.load", LoadStep::Failed, "A.unload L.unload shutdown"},
        {"B", true, "L.load L.init | A.load | B.load", LoadStep::Failed,
         "A.unload B.unload L.unload shutdown"},
        {"", false, "A.load | L.load | B.load", LoadStep::Done, "A.unload L.unload B.unload shutdown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.failing) + (c.loader ? "" : ", no loader"));
        failingPart = c.failing;
        loaderPart = c.loader ? &partL : nullptr;

        trace.clear();
        // Takes the one-call result first, as the reference for the staged run, and unloads so
        // that the second run starts afresh.
        const int32_t all = loadAllParts();
        const std::string allLoads = trace;
        unloadAllParts();

        trace.clear();
        beginLoadingParts();
        LoadStep step = LoadStep::More;
        // The limit of ten calls keeps a loader that never finishes from hanging the test.
        for (int call = 0; step == LoadStep::More && call < 10; call++) {
            if (call > 0) trace += " |";
            step = loadNextPart();
        }
        EXPECT_EQ(trace, c.calls);
        EXPECT_EQ(step, c.result);
        EXPECT_EQ(all, c.result == LoadStep::Failed ? 1 : 0);
        std::string flat = c.calls;
        // Removes the space and the bar but leaves the space after it, so "L.init | A.load"
        // becomes "L.init A.load".
        for (size_t bar; (bar = flat.find(" |")) != std::string::npos;)
            flat.erase(bar, 2);
        EXPECT_EQ(allLoads, flat);

        const std::string loads = trace;
        // Once finished, loading stays in its final state, Failed as well as Done, until it is
        // begun again.
        EXPECT_EQ(loadNextPart(), c.result) << "a further call loads nothing";
        EXPECT_EQ(trace, loads);
        trace.clear();
        unloadAllParts();
        EXPECT_EQ(trace, c.unloads);
    }
}

TEST_F(LoadFailure, KeepsTheFirstMessageUntilTheNextLoad) {
    failingPart = "A";
    ASSERT_EQ(loadAllParts(), 1);
    // A later report must not replace the first message, which names the original cause.
    reportLoadFailure("a later one");
    EXPECT_STREQ(loadFailureMessage(), "Cant load \"A\"");
    unloadAllParts();
    EXPECT_STREQ(loadFailureMessage(), "Cant load \"A\"") << "the entry point reads it after unloading";

    failingPart.clear();
    // A new load run clears the old message at its start, so success leaves none.
    EXPECT_EQ(loadAllParts(), 0);
    EXPECT_EQ(loadFailureMessage(), nullptr);
    unloadAllParts();
}

TEST_F(LoadFailure, WithoutLoadAllPartsEveryPartIsUnloaded) {
    // With no load run on record, unloading cannot tell which parts were loaded and calls every
    // unload.
    unloadAllParts();
    EXPECT_EQ(trace, "A.unload B.unload L.unload shutdown");
    // And after a run that loaded them, the next unload alone again takes all.
    ASSERT_EQ(loadAllParts(), 0);
    // This unload also forgets the load run. The next one therefore calls all the unloads again,
    // so a part's unload has to cope with being called twice.
    unloadAllParts();
    trace.clear();
    unloadAllParts();
    EXPECT_EQ(trace, "A.unload B.unload L.unload shutdown");
}

} // namespace
