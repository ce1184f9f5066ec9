/*
 * Keeps two successive samples of one controller and answers button and axis queries from them.
 * UpdateValues brings in a new sample; the button queries then fetch the current and previous
 * value together through ButtonValues and compare them with the threshold. Flag bits in a code let
 * an axis act as a button or a button as an axis. SetConnected depends on the pad table, where it
 * looks up the slot for the event it posts.
 */
#include "input/Gamepad_Class.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "input/Gamepad_Main.h"

namespace {

// The meaning depends on the query: ButtonValues reads an axis for this flag, AxisValue reads a
// button.
constexpr int32_t kAxisAsButton = 0x1000;
constexpr int32_t kAxisNegative = 0x2000;
constexpr int32_t kAxisIgnored = 0x4000;
constexpr int32_t kAxisNegated = 0x8000;

float* NewValues(int32_t count) {
    return static_cast<float*>(MEMORY_ALLOC_CLEAR(sizeof(float) * static_cast<size_t>(std::max(count, 1))));
}

}  // namespace

Gamepad::Gamepad(int32_t buttons, int32_t axes)
    : m_buttonCount(buttons),
      m_axisCount(axes),
      m_previousButtons(NewValues(buttons)),
      m_currentButtons(NewValues(buttons)),
      m_currentAxes(NewValues(axes)),
      m_previousAxes(NewValues(axes)) {
    dbg_csol->Output("GAMEPAD: %d axis values (last) at 0x%x\n", axes,
                     static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_previousAxes)));
}

Gamepad::~Gamepad() {
    MemoryManager::Free(m_previousButtons);
    MemoryManager::Free(m_currentButtons);
    MemoryManager::Free(m_currentAxes);
    MemoryManager::Free(m_previousAxes);
}

void Gamepad::ClearValues() {
    std::fill_n(m_previousButtons, m_buttonCount, 0.0f);
    std::fill_n(m_currentButtons, m_buttonCount, 0.0f);
    std::fill_n(m_currentAxes, m_axisCount, 0.0f);
    std::fill_n(m_previousAxes, m_axisCount, 0.0f);
}

void Gamepad::SetConnected(bool on) {
    const bool changed = on != m_connected;
    m_connected = on;
    // The pad has to be in the table before it connects, or the event carries slot -1.
    if (changed) Gamepad_PostConnection(on, Gamepad_SlotOf(this));
    if (!on) ClearValues();
}

void Gamepad::SetDescription(const char* text) {
    if (text == nullptr || std::strcmp(text, m_description) == 0) return;
    std::strncpy(m_description, text, sizeof m_description - 1);
    m_description[sizeof m_description - 1] = '\0';
}

void Gamepad::UpdateValues(const float* buttons, const float* axes) {
    // Swapping turns the last sample into the previous one without a copy and leaves the oldest
    // array to be overwritten.
    std::swap(m_previousButtons, m_currentButtons);
    std::swap(m_previousAxes, m_currentAxes);
    std::copy_n(buttons, m_buttonCount, m_currentButtons);
    std::copy_n(axes, m_axisCount, m_currentAxes);
}

// Gives the size of the deflection on the half the code asks for, and 0 within the dead zone or on
// the other half. Code 0x3021 loses its flags 0x1000 and 0x2000, which leaves the negative half of
// axis 33: -0.8 gives 0.8, +0.8 gives 0.
float Gamepad::AxisAsButton(int32_t code, const float* values) const {
    code &= ~(kAxisAsButton | kAxisIgnored);
    const bool negative = (code & kAxisNegative) != 0;
    code &= ~kAxisNegative;
    if (code < 0 || code >= m_axisCount) return 0.0f;
    const float v = values[code];
    if (negative) return v < -deadZone ? std::fabs(v) : 0.0f;
    return v > deadZone ? v : 0.0f;
}

bool Gamepad::ButtonValues(int32_t code, float* current, float* previous) const {
    if (code < 0) return false;
    if ((code & kAxisAsButton) != 0) {
        *current = AxisAsButton(code, m_currentAxes);
        *previous = AxisAsButton(code, m_previousAxes);
        return true;
    }
    if (code >= m_buttonCount) return false;
    *current = m_currentButtons[code];
    *previous = m_previousButtons[code];
    return true;
}

bool Gamepad::ButtonCheck(int32_t code) const {
    float current = 0, previous = 0;
    return ButtonValues(code, &current, &previous) && current >= threshold;
}

// True only for the sample that crosses the threshold: with 0.5, going from 0.4 to 0.6 is a press,
// from 0.6 to 0.7 is not.
bool Gamepad::ButtonPressed(int32_t code) const {
    float current = 0, previous = 0;
    return ButtonValues(code, &current, &previous) && current >= threshold && previous < threshold;
}

// A lost connection zeroes both samples, so it does not show up as a release.
bool Gamepad::ButtonReleased(int32_t code) const {
    float current = 0, previous = 0;
    return ButtonValues(code, &current, &previous) && current < threshold && previous >= threshold;
}

float Gamepad::ButtonValue(int32_t code) const {
    float current = 0, previous = 0;
    return ButtonValues(code, &current, &previous) ? current : 0.0f;
}

float Gamepad::AxisValue(int32_t code) const {
    if (code < 0) return 0.0f;
    if ((code & kAxisAsButton) != 0) {
        const int32_t button = code - kAxisAsButton;
        return button < m_buttonCount ? m_currentButtons[button] : 0.0f;
    }
    float sign = 1.0f;
    if ((code & kAxisNegated) != 0) {
        sign = -1.0f;
        code &= ~kAxisNegated;
    }
    if (code >= m_axisCount) return 0.0f;
    float v = m_currentAxes[code];
    // What lies beyond the dead zone is stretched over the full range, so the value grows from 0
    // at the edge instead of jumping. With a dead zone of 0.2, 0.6 gives (0.6 - 0.2) / 0.8 = 0.5.
    if (deadZone > 0.0f) {
        if (std::fabs(v) < deadZone) return sign * 0.0f;
        // A dead zone of 1 leaves only full deflection, which reads as full rather than 0 / 0.
        v = deadZone >= 1.0f ? std::copysign(1.0f, v) : std::copysign((std::fabs(v) - deadZone) / (1.0f - deadZone), v);
    }
    return sign * v;
}

void Gamepad::SetVibration(float left, float right) {
    // UpdatePadSlot multiplies the strength by 65535 and stores it in 16 bits, so it must stay
    // within 0..1.
    m_leftMotor = std::clamp(left, 0.0f, 1.0f);
    m_rightMotor = std::clamp(right, 0.0f, 1.0f);
}

void Gamepad::SetColour(int32_t) {}
