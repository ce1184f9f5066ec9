/*
 * Remembers for each particle system its depth and the layer element that shows it in the running
 * room. Tracking only records a system; placing creates the element and taking off deletes it,
 * while the record stays for the next room. Records sit in a vector indexed by system number, and
 * lookups go through one function that treats unknown and untracked numbers alike.
 */
#include "world/Layer_Particles.h"

#include <vector>

#include "core/Game_Header.h"
#include "world/Room_Layers.h"
#include "world/RunState.h"

namespace {

struct ParticleLayerRecord {
    bool tracked = false;
    float depth = 0;
    // -1 while the system is on no layer.
    int32_t element = -1;
};
// By system number.
std::vector<ParticleLayerRecord> g_ParticleLayers;

ParticleLayerRecord* ParticleLayerFind(int32_t system) {
    if (system < 0 || static_cast<size_t>(system) >= g_ParticleLayers.size()) return nullptr;
    ParticleLayerRecord& r = g_ParticleLayers[static_cast<size_t>(system)];
    return r.tracked ? &r : nullptr;
}

}  // namespace

void ParticleLayer_Track(int32_t system, float depth) {
    if (system < 0) return;
    if (static_cast<size_t>(system) >= g_ParticleLayers.size()) g_ParticleLayers.resize(static_cast<size_t>(system) + 1);
    // Starts a fresh record without deleting any element the old one named.
    g_ParticleLayers[static_cast<size_t>(system)] = ParticleLayerRecord{true, depth, -1};
}

void ParticleLayer_Untrack(int32_t system) {
    // Must come before the reset, which wipes the element number needed for the deletion.
    ParticleLayer_TakeOff(system);
    if (ParticleLayerRecord* r = ParticleLayerFind(system)) *r = ParticleLayerRecord{};
}

void ParticleLayer_UntrackAll() { g_ParticleLayers.clear(); }

void ParticleLayer_SetDepth(int32_t system, float depth) {
    // Changes the record only; an element already placed stays put until it is taken off and
    // placed again.
    if (ParticleLayerRecord* r = ParticleLayerFind(system)) r->depth = depth;
}

void ParticleLayer_Place(int32_t system) {
    ParticleLayerRecord* r = ParticleLayerFind(system);
    if (r == nullptr || !g_NewerLayout || g_RunRoom == nullptr) return;
    auto* e = static_cast<CLayerParticleElement*>(LayerElement_New(kElementParticle));
    e->system = system;
    // The depth loses its fraction here: 10.7 is placed at 10.
    r->element = Room_AddElementAtDepth(g_RunRoom, static_cast<int32_t>(r->depth), e, true, true);
}

void ParticleLayer_TakeOff(int32_t system) {
    ParticleLayerRecord* r = ParticleLayerFind(system);
    // Makes a second call harmless, since the element is set to -1 after deletion.
    if (r == nullptr || r->element == -1) return;
    Room_DeleteElement(g_RunRoom, r->element, true);
    r->element = -1;
}

int32_t ParticleLayer_Element(int32_t system) {
    const ParticleLayerRecord* r = ParticleLayerFind(system);
    return r != nullptr ? r->element : -1;
}

void ParticleLayer_PlaceAll() {
    for (size_t i = 0; i < g_ParticleLayers.size(); ++i)
        if (g_ParticleLayers[i].tracked && g_ParticleLayers[i].element == -1) ParticleLayer_Place(static_cast<int32_t>(i));
}

void ParticleLayer_TakeOffAll() {
    for (size_t i = 0; i < g_ParticleLayers.size(); ++i) ParticleLayer_TakeOff(static_cast<int32_t>(i));
}
