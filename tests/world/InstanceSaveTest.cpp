/*
 * Saves instances into a byte buffer with Serialise, rewinds it, loads them back with Deserialise
 * and compares the result with the source. Scramble gives the source values that would be noticed
 * if lost, and ExpectSameRecord compares the two records. Other tests each pin one rule of the
 * format: a stale box is recomputed before saving, non-finite floats keep their bytes, the field
 * order is fixed, and a deactivated instance stays out of its object's lists. Reserved property
 * names, a different slot count and truncated records are loaded as well. The loaded instances
 * start on the stack with no object and take theirs from the record.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "InstanceFixture.h"
#include "core/Console.h"
#include "core/TypedValue.h"
#include "core/TypedValue_Convert.h"
#include "data/Buffer_Standard.h"
#include "support/ConsoleCapture.h"
#include "world/Variable_List.h"

namespace {

// Defines two object types for the tests. Object 0 carries its own sprite, depth and mask, while
// object 1 has a name and otherwise the defaults, so an instance of it has no sprite.
class InstanceSaveTest : public InstanceWorld {
protected:
    ObjtContainer* data = nullptr;
    void SetUp() override {
        InstanceWorld::SetUp();
        std::vector<ObjtObject> o(2);
        o[0].name = "oSaved";
        o[0].sprite = 7;
        o[0].depth = 40;
        o[0].mask = 5;
        o[1].name = "oOther";
        data = new ObjtContainer(o, 15);
        ASSERT_TRUE(data->Load());
    }
    // The base class is torn down first and the container is deleted after it, the reverse of
    // SetUp, so the object data is still there while the world is being taken apart.
    void TearDown() override {
        InstanceWorld::TearDown();
        delete data;
    }
};

// Fills every saved field with a value that no default has.
void Scramble(CInstance* i) {
    // The deactivated flag is left alone here. If it were set, the loaded instance would stay out
    // of its object's list, which the round-trip test expects it to join.
    i->id = 123456;
    i->spriteIndex = 3;
    i->imageIndex = 2.5f;
    i->imageSpeed = 0.25f;
    i->imageXScale = -1.5f;
    i->imageYScale = 3.0f;
    i->imageAngle = 33.0f;
    i->imageAlpha = 0.5f;
    i->imageBlend = 0x80ff40;
    i->maskIndex = 9;
    i->depth = -12.5f;
    i->preciseMask = true;
    i->x = 10.25f;
    i->y = -20.5f;
    i->xstart = 1.0f;
    i->ystart = 2.0f;
    i->xprevious = 3.0f;
    i->yprevious = 4.0f;
    i->direction = 135.0f;
    i->speed = 2.5f;
    i->friction = 0.125f;
    i->gravityDirection = 90.0f;
    i->gravity = 0.75f;
    i->hspeed = -1.75f;
    i->vspeed = 1.5f;
    // Four different values in the order left, top, right, bottom. Two edges swapped while saving
    // or loading would therefore fail the comparison.
    i->bbox[0] = 11;
    i->bbox[1] = 22;
    i->bbox[2] = 33;
    i->bbox[3] = 44;
    i->bboxDirty = false;  // saved as it stands
    i->visible = false;
    i->solid = true;
    i->persistent = true;
    // Gives -3, 4, 11 and so on: each alarm gets its own value, and none equals the default of -1,
    // so a shifted or skipped alarm is noticed.
    for (int a = 0; a < INSTANCE_ALARM_COUNT; ++a) i->alarm[a] = a * 7 - 3;
    i->markedDeleted = true;
    i->pathIndex = 4;
    i->pathPosition = 0.5f;
    i->pathPositionPrevious = 0.25f;
    i->pathSpeed = -3.0f;
    i->pathScale = 2.0f;
    i->pathOrientation = 45.0f;
    i->pathEndAction = 3;
    i->pathOrigin[0] = 100.5f;
    i->pathOrigin[1] = 200.5f;
    i->timelineIndex = 2;
    i->timelinePrevious = 7.0f;
    i->timelinePosition = 8.0f;
    i->timelineSpeed = 1.5f;
    i->timelineRunning = true;
    i->timelineLoop = true;
    i->outsideRoom = true;
}

// Compares floats exactly, because a save has to return the same value and not a near one. A NaN
// would fail here, as it is unequal to itself. The bboxDirty flag is left out on purpose of the
// comparison: binding the loaded instance to its object sets it, while the source has it cleared.
void ExpectSameRecord(const CInstance* a, const CInstance* b) {
    EXPECT_EQ(a->id, b->id);
    EXPECT_EQ(a->deactivated, b->deactivated);
    EXPECT_EQ(a->objectIndex, b->objectIndex);
    EXPECT_EQ(a->spriteIndex, b->spriteIndex);
    EXPECT_EQ(a->imageIndex, b->imageIndex);
    EXPECT_EQ(a->imageSpeed, b->imageSpeed);
    EXPECT_EQ(a->imageXScale, b->imageXScale);
    EXPECT_EQ(a->imageYScale, b->imageYScale);
    EXPECT_EQ(a->imageAngle, b->imageAngle);
    EXPECT_EQ(a->imageAlpha, b->imageAlpha);
    EXPECT_EQ(a->imageBlend, b->imageBlend);
    EXPECT_EQ(a->maskIndex, b->maskIndex);
    EXPECT_EQ(a->depth, b->depth);
    EXPECT_EQ(a->preciseMask, b->preciseMask);
    // Both arrays must list the fields in the same order, since they are compared by index. The
    // index is also what a failure prints: "motion field 6" is the direction.
    const float fa[] = {a->x, a->y, a->xstart, a->ystart, a->xprevious, a->yprevious, a->direction, a->speed,
                        a->friction, a->gravityDirection, a->gravity, a->hspeed, a->vspeed};
    const float fb[] = {b->x, b->y, b->xstart, b->ystart, b->xprevious, b->yprevious, b->direction, b->speed,
                        b->friction, b->gravityDirection, b->gravity, b->hspeed, b->vspeed};
    for (size_t k = 0; k < sizeof(fa) / sizeof(fa[0]); ++k) EXPECT_EQ(fa[k], fb[k]) << "motion field " << k;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(a->bbox[k], b->bbox[k]) << "box " << k;
    EXPECT_EQ(a->visible, b->visible);
    EXPECT_EQ(a->solid, b->solid);
    EXPECT_EQ(a->persistent, b->persistent);
    for (int k = 0; k < INSTANCE_ALARM_COUNT; ++k) EXPECT_EQ(a->alarm[k], b->alarm[k]) << "alarm " << k;
    EXPECT_EQ(a->markedDeleted, b->markedDeleted);
    EXPECT_EQ(a->pathIndex, b->pathIndex);
    EXPECT_EQ(a->pathPosition, b->pathPosition);
    EXPECT_EQ(a->pathPositionPrevious, b->pathPositionPrevious);
    EXPECT_EQ(a->pathSpeed, b->pathSpeed);
    EXPECT_EQ(a->pathScale, b->pathScale);
    EXPECT_EQ(a->pathOrientation, b->pathOrientation);
    EXPECT_EQ(a->pathEndAction, b->pathEndAction);
    EXPECT_EQ(a->pathOrigin[0], b->pathOrigin[0]);
    EXPECT_EQ(a->pathOrigin[1], b->pathOrigin[1]);
    EXPECT_EQ(a->timelineIndex, b->timelineIndex);
    EXPECT_EQ(a->timelinePrevious, b->timelinePrevious);
    EXPECT_EQ(a->timelinePosition, b->timelinePosition);
    EXPECT_EQ(a->timelineSpeed, b->timelineSpeed);
    EXPECT_EQ(a->timelineRunning, b->timelineRunning);
    EXPECT_EQ(a->timelineLoop, b->timelineLoop);
    EXPECT_EQ(a->outsideRoom, b->outsideRoom);
}

TEST_F(InstanceSaveTest, EveryFieldAndVariableSurvives) {
    CInstance* saved = room->CreateInstance(0, 0, 1);
    Scramble(saved);
    // Slots 2 and 5 are written and the ones around them are not, so the load has to keep both the
    // position of a value and the gaps.
    TypedValue_SetString(*saved->FindOrAllocSlot(2), "hello saved world");
    *saved->FindOrAllocSlot(5) = TypedValue_FromReal(-4.5);

    // Starts at 16 bytes, far less than one record, so the buffer has to grow while the instance
    // is being written.
    Buffer_Standard buffer(16, BUFFER_GROW, 1);
    saved->Serialise(&buffer);
    // 63 fields of 4 bytes, then the slot count.
    EXPECT_GT(buffer.cursor, 63 * 4 + 4);
    // Saving leaves the cursor at the end of the record. Without the rewind the load would start
    // reading there.
    buffer.Seek(0, 0);

    CInstance loaded(0, 0, 0, -1, false);
    ASSERT_TRUE(loaded.Deserialise(&buffer, true));
    // The load must consume exactly what the save wrote. A cursor short of the end or past it
    // would put whatever follows in a save out of step.
    EXPECT_EQ(buffer.cursor, buffer.usedSize);
    ExpectSameRecord(saved, &loaded);
    EXPECT_EQ(loaded.object, Object_Lookup(1));
    EXPECT_TRUE(Object_Lookup(1)->instances.Contains(&loaded));
    EXPECT_STREQ(TypedValue_GetText(*loaded.FindOrAllocSlot(2)), "hello saved world");
    EXPECT_EQ(loaded.FindOrAllocSlot(5)->real, -4.5);
    // Slots the instance never used come back as never set.
    EXPECT_EQ(loaded.FindOrAllocSlot(0)->kind, SLOT_KIND_UNSET);
    EXPECT_EQ(loaded.FindOrAllocSlot(15)->kind, SLOT_KIND_UNSET);
    // Binding to the object marked the box dirty: recomputed at first use.
    EXPECT_TRUE(loaded.bboxDirty);
    // The object's list holds a pointer to this stack instance, so it is taken out before the test
    // body ends.
    Object_Lookup(1)->RemoveInstance(&loaded);
}

TEST_F(InstanceSaveTest, DirtyBoxIsRecomputedBeforeSaving) {
    CInstance* saved = room->CreateInstance(0, 0, 1);
    saved->SetPosition(41.9f, -7.6f);  // no sprite: the box is the truncated position
    Buffer_Standard buffer(16, BUFFER_GROW, 1);
    saved->Serialise(&buffer);
    // Saving changes the source too: its box is brought up to date and the flag is cleared before
    // the edges are written.
    EXPECT_FALSE(saved->bboxDirty);
    buffer.Seek(0, 0);
    CInstance loaded(0, 0, 0, -1, false);
    ASSERT_TRUE(loaded.Deserialise(&buffer, false));
    EXPECT_EQ(loaded.bbox[0], 41);
    EXPECT_EQ(loaded.bbox[2], 41);
    // Truncation goes toward zero, so -7.6 gives -7, where rounding down would give -8.
    EXPECT_EQ(loaded.bbox[1], -7);
    EXPECT_EQ(loaded.bbox[3], -7);
}

// Float fields that are no finite number are saved as their own bytes: an
// angle of NaN written as 0 loaded beside a box computed from the NaN, and
// saving again gave other bytes.
TEST_F(InstanceSaveTest, NonFiniteFieldsLoadBackAndSaveToTheSameBytes) {
    CInstance* saved = room->CreateInstance(0, 0, 1);
    saved->imageAngle = std::numeric_limits<float>::quiet_NaN();
    saved->x = std::numeric_limits<float>::infinity();
    saved->speed = -std::numeric_limits<float>::infinity();
    saved->pathSpeed = std::numeric_limits<float>::quiet_NaN();
    // Copies the used part of a buffer. The two saves are compared as raw bytes because comparing
    // NaN fields as floats would fail even when they hold the same bits.
    const auto bytesOf = [](const Buffer_Standard& buffer) {
        return std::vector<uint8_t>(buffer.data, buffer.data + buffer.usedSize);
    };
    Buffer_Standard buffer(16, BUFFER_GROW, 1);
    saved->Serialise(&buffer);
    const std::vector<uint8_t> first = bytesOf(buffer);
    buffer.Seek(0, 0);
    CInstance loaded(0, 0, 0, -1, false);
    ASSERT_TRUE(loaded.Deserialise(&buffer, false));
    EXPECT_TRUE(std::isnan(loaded.imageAngle));
    EXPECT_TRUE(std::isnan(loaded.pathSpeed));
    EXPECT_EQ(loaded.x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(loaded.speed, -std::numeric_limits<float>::infinity());
    Buffer_Standard again(16, BUFFER_GROW, 1);
    loaded.Serialise(&again);
    // The second save is made from the loaded instance, so equality also needs the box to come out
    // the same from the loaded fields.
    EXPECT_EQ(bytesOf(again), first);
    Object_Lookup(1)->RemoveInstance(&loaded);
}

TEST_F(InstanceSaveTest, BlendIsUnsignedAndTheFieldOrderIsFixed) {
    CInstance* saved = room->CreateInstance(0, 0, 0);
    saved->imageBlend = 0xffffff;
    // With the dirty flag cleared, Serialise writes these four edges as they are. Left dirty, the
    // box would be recomputed and the numbers below would not be found.
    saved->bbox[0] = 1, saved->bbox[1] = 2, saved->bbox[2] = 3, saved->bbox[3] = 4;
    saved->bboxDirty = false;
    Buffer_Standard buffer(16, BUFFER_GROW, 1);
    saved->Serialise(&buffer);
    TypedValue v;
    TypedValue_Reset(v);
    // Fields are counted from 1 and take 4 bytes, so field n starts at (n - 1) * 4 and field 11 at
    // byte 40.
    buffer.Peek(10 * 4, BUFFER_U32, &v);  // field 11
    EXPECT_EQ(v.real, 16777215.0);
    // Fields 28 to 31: left, right, top, bottom.
    for (int k = 0; k < 4; ++k) {
        // The saved order differs from the order in memory, which is left, top, right, bottom. For
        // k = 1 the offset is 28 * 4 = 112, and it holds the right edge, bbox[2] = 3, ahead of the
        // top edge, bbox[1] = 2.
        buffer.Peek((27 + k) * 4, BUFFER_S32, &v);
        EXPECT_EQ(v.real, (k == 0) ? 1 : (k == 1) ? 3 : (k == 2) ? 2 : 4) << "box field " << k;
    }
    buffer.Seek(0, 0);
    CInstance loaded(0, 0, 0, -1, false);
    ASSERT_TRUE(loaded.Deserialise(&buffer, false));
    EXPECT_EQ(loaded.imageBlend, 0xffffffu);
}

TEST_F(InstanceSaveTest, DeactivatedInstanceDoesNotJoinTheObjectLists) {
    CInstance* saved = room->CreateInstance(0, 0, 0);
    saved->deactivated = true;
    Buffer_Standard buffer(16, BUFFER_GROW, 1);
    saved->Serialise(&buffer);
    buffer.Seek(0, 0);
    CInstance loaded(0, 0, 0, -1, false);
    ASSERT_TRUE(loaded.Deserialise(&buffer, true));
    EXPECT_TRUE(loaded.deactivated);
    // The object pointer is still set. Being deactivated keeps an instance off the lists but does
    // not take away its type.
    EXPECT_EQ(loaded.object, Object_Lookup(0));
    EXPECT_FALSE(Object_Lookup(0)->instances.Contains(&loaded));
    EXPECT_FALSE(Object_Lookup(0)->instancesRecursive.Contains(&loaded));
}

// A saved game's properties named like an object's own state ("[[...]]", which
// only the runner gives an object) are left out of the load with its warning:
// a save edited to hold "[[Extensible]]" 0 or a "[[Class]]" chooses nothing
// of the instance loaded from it. Its other properties load.
TEST_F(InstanceSaveTest, SavedPropertiesNamedLikeAnObjectsOwnStateAreLeftOut) {
    CInstance* saved = room->CreateInstance(0, 0, 1);
    if (saved->properties == nullptr) saved->properties = new CVariableList();
    const std::pair<const char*, TypedValue> entries[] = {
        {"[[Extensible]]", TypedValue_FromReal(0)}, {"[[Class]]", TypedValue_FromReal(1)},
        {"[[Prototype]]", TypedValue_FromReal(7)},  {"[[Sym]]", TypedValue_FromReal(2)},
        {"kept", TypedValue_FromReal(3)},
    };
    for (const auto& [name, value] : entries) {
        // The nodes are built and linked by hand so that the reserved names really are in the
        // buffer, and it is the load that has to leave them out.
        SVariableNode* node = CVariableList_NewNameNode(name);
        node->value = value;
        saved->properties->Link(node);
    }
    Buffer_Standard buffer(16, BUFFER_GROW, 1);
    saved->Serialise(&buffer);
    buffer.Seek(0, 0);
    CInstance loaded(0, 0, 0, -1, false);
    if (loaded.properties == nullptr) loaded.properties = new CVariableList();
    ConsoleCapture consoles;
    // Capturing starts after the save, so the log holds what the load printed.
    consoles.Start();
    ASSERT_TRUE(loaded.Deserialise(&buffer, false));
    const std::string log = consoles.DebugLog();
    consoles.Stop();
    EXPECT_TRUE(loaded.IsExtensible());
    EXPECT_EQ(loaded.properties->count, 1);
    for (const auto& [name, value] : entries) {
        SVariableNode* node = VarList_FindByName(loaded.properties, name);
        // The leading bracket tells the names to be left out from the one to be kept. For the
        // former both the missing node and a warning with the exact name are required.
        if (name[0] == '[') {
            EXPECT_EQ(node, nullptr) << name;
            EXPECT_NE(log.find(std::string("failed to find variable \"") + name + "\""), std::string::npos) << log;
        } else {
            ASSERT_NE(node, nullptr) << name;
            EXPECT_EQ(node->value.real, 3);
            EXPECT_EQ(node->value.flags, 7u);
        }
    }
    Object_Lookup(1)->RemoveInstance(&loaded);
}

TEST_F(InstanceSaveTest, SlotCountMismatchWarnsAndFillsByPosition) {
    // The record is written with 748 slots, and the first and last of them, 0 and 747, hold
    // values. A load that shifted the slots by one would lose at least one of the two.
    g_InstanceVariableCount = 748;
    CInstance* saved = room->CreateInstance(0, 0, 0);
    *saved->FindOrAllocSlot(747) = TypedValue_FromReal(747);
    *saved->FindOrAllocSlot(0) = TypedValue_FromReal(1);
    Buffer_Standard buffer(16, BUFFER_GROW, 1);
    saved->Serialise(&buffer);
    buffer.Seek(0, 0);

    // One more slot than the record has. The load must fill 0 to 747 by position, leave slot 748
    // unset and still read the record to its end.
    g_InstanceVariableCount = 749;
    TErrStreamConsole capture;
    tagIConsole* previous = dbg_csol;
    dbg_csol = &capture;
    CInstance loaded(0, 0, 0, -1, false);
    ASSERT_TRUE(loaded.Deserialise(&buffer, false));
    dbg_csol = previous;
    ASSERT_NE(capture.text, nullptr);
    EXPECT_NE(std::strstr(capture.text, "WARNING! game_load variable mismatch - unpredictable results!"), nullptr);
    EXPECT_EQ(loaded.FindOrAllocSlot(0)->real, 1.0);
    EXPECT_EQ(loaded.FindOrAllocSlot(747)->real, 747.0);
    EXPECT_EQ(loaded.FindOrAllocSlot(748)->kind, SLOT_KIND_UNSET);
    EXPECT_EQ(buffer.cursor, buffer.usedSize);
}

TEST_F(InstanceSaveTest, ShortRecordIsReportedAndNeverBindsOnAHalfHeader) {
    CInstance* saved = room->CreateInstance(0, 0, 1);
    Scramble(saved);
    *saved->FindOrAllocSlot(1) = TypedValue_FromReal(2);
    Buffer_Standard whole(16, BUFFER_GROW, 1);
    saved->Serialise(&whole);
    const int32_t length = whole.cursor;
    // Cut inside the header, on the blend field (it read the end marker -3 as
    // an unsigned colour before), inside the box, and inside the variable slots.
    for (int32_t cut : {0, 4, 8, 11 * 4, 30 * 4, length - 1}) {
        Buffer_Standard buffer(whole.GetData(), cut, BUFFER_FIXED, 1, false);
        CInstance loaded(0, 0, 0, -1, false);
        EXPECT_FALSE(loaded.Deserialise(&buffer, true)) << "cut at " << cut;
        // Below 12 bytes the first three fields are not all there, so the instance must not have
        // been bound to any object.
        if (cut < 3 * 4) {
            EXPECT_EQ(loaded.object, nullptr) << "cut at " << cut;
        }
        // A later cut can fail after the object was already bound. The pointer is then removed
        // before this pass destroys the instance.
        if (loaded.object != nullptr) loaded.object->RemoveInstance(&loaded);
    }
}

}  // namespace
