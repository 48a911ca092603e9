#include "framework/framework.h"

PartRegistry partRegistry;
// Both point at the Intro's record once the parts library's registration
// list has run during static initialisation.
DemoPart* loaderPart = nullptr;
DemoPart* currentPart = nullptr;

DemoPart* registerPart(DemoPart* record, void (*load)(), void (*unload)(), void (*init)(),
                       int32_t (*update)(), void (*render)()) {
    // 100, not kMaxParts - 1 == 100 by accident: the 101st record is still
    // accepted, the 102nd is refused.
    if (partRegistry.partCount > 100) return record;
    partRegistry.parts[partRegistry.partCount] = record;
    partRegistry.partCount++;
    record->load = load;
    record->unload = unload;
    record->init = init;
    record->update = update;
    record->render = render;
    return record;
}

void handOver(DemoPart* next) {
    currentPart = next;
    if (currentPart->init) currentPart->init();
}
