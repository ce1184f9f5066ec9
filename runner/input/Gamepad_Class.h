// One game controller the game can address: normalised button and axis values of this step and the
// one before, written by the device layer (Gamepad_Main), read by the gamepad built-ins with the pad's
// button threshold and axis dead zone. A change of connection posts an asynchronous system event.
#pragma once

#include <cstdint>

class Gamepad {
public:
    Gamepad(int32_t buttons, int32_t axes);
    ~Gamepad();
    Gamepad(const Gamepad&) = delete;
    Gamepad& operator=(const Gamepad&) = delete;

    void ClearValues();
    // Posts "gamepad discovered" or "gamepad lost" when the flag changes; values are zeroed whenever
    // the pad is not connected.
    void SetConnected(bool on);
    bool Connected() const { return m_connected; }
    // Stores a text (cut to 511 bytes) when it is given and differs.
    void SetDescription(const char* text);
    const char* Description() const { return m_description; }
    int32_t ButtonCount() const { return m_connected ? m_buttonCount : 0; }
    int32_t AxisCount() const { return m_connected ? m_axisCount : 0; }
    // This step's values become the previous ones; arrays of the pad's counts.
    void UpdateValues(const float* buttons, const float* axes);

    bool ButtonCheck(int32_t code) const;
    bool ButtonPressed(int32_t code) const;
    bool ButtonReleased(int32_t code) const;
    float ButtonValue(int32_t code) const;
    float AxisValue(int32_t code) const;

    void SetVibration(float left, float right);
    float LeftMotor() const { return m_leftMotor; }
    float RightMotor() const { return m_rightMotor; }
    // This platform has no light bar: nothing happens.
    void SetColour(int32_t colour);

    float threshold = 0.5f;
    float deadZone = 0.0f;

private:
    float AxisAsButton(int32_t code, const float* values) const;
    // The current and previous value of a button code; false for a code that names no button.
    bool ButtonValues(int32_t code, float* current, float* previous) const;

    bool m_connected = false;
    int32_t m_buttonCount;
    int32_t m_axisCount;
    float* m_previousButtons;
    float* m_currentButtons;
    float* m_currentAxes;
    float* m_previousAxes;
    float m_leftMotor = 0.0f;
    float m_rightMotor = 0.0f;
    char m_description[512] = {};
};
