/*
 * Keeps, per module record and per source id, the set of item ids already taken, in two nested
 * hashes. The removing members drop a module whose last source goes, while of() adds entries on
 * demand.
 */
#include "takenitems.h"

#include <iterator>

QSet<ULONG>& TakenItems::of(LPRefObj module, SLONG sourceId) {
    // operator[] creates the module and source entries on first use, so this always returns a set.
    // find asks without adding.
    return byModule[module][sourceId];
}

QSet<ULONG>* TakenItems::find(LPRefObj module, SLONG sourceId) {
    const auto sources = byModule.find(module);
    if (sources == byModule.end())
        return nullptr;
    const auto ids = sources->find(sourceId);
    return ids == sources->end() ? nullptr : &ids.value();
}

void TakenItems::forgetSource(LPRefObj module, SLONG sourceId) {
    const auto sources = byModule.find(module);
    if (sources == byModule.end())
        return;
    sources->remove(sourceId);
    if (sources->isEmpty())
        byModule.erase(sources);
}

void TakenItems::keepListed(LPRefObj module, const std::vector<ULONG>& sourceIds) {
    const auto sources = byModule.find(module);
    if (sources == byModule.end())
        return;
    QSet<SLONG> listed;
    for (const ULONG id : sourceIds)
        listed.insert(SLONG(id));
    for (auto it = sources->begin(); it != sources->end();)
        it = listed.contains(it.key()) ? std::next(it) : sources->erase(it);
    if (sources->isEmpty())
        byModule.erase(sources);
}

void TakenItems::forgetModule(LPRefObj module) {
    byModule.remove(module);
}
