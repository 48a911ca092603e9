// The show's parts enter the registry before main, in registry order.
#include "parts/parts.h"

#include <gtest/gtest.h>

// Registers nothing itself, so the seven pointers must already be in their slots when it runs.
TEST(PartsRegistry, SevenRecordsInRegistryOrderWithTheIntroAsLoader) {
    const DemoPart* expected[] = {&introPart,     &dataScenePart,     &hiddenMessagePart, &portraitScenePart,
                                  &greetingsPart, &terminalScenePart, &flowersPart};
    // A wrong count ends the test here, before the loop reads through slots picked by fixed index.
    ASSERT_EQ(partRegistry.partCount, 7);
    for (int i = 0; i < 7; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(partRegistry.parts[i], expected[i]);
        const DemoPart* part = partRegistry.parts[i];
        EXPECT_TRUE(part->load && part->unload && part->init && part->update && part->render);
    }
    EXPECT_EQ(loaderPart, &introPart);
    EXPECT_EQ(currentPart, &introPart);
}
