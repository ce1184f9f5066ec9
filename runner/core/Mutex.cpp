/*
 * Wraps a heap-allocated recursive mutex, created by Init or by the first Lock or TryLock.
 */
#include "core/Mutex.h"

Mutex::~Mutex() {
    delete m_section;
    m_section = nullptr;
}

void Mutex::Init(const char* /*name*/) {
    if (m_section == nullptr) m_section = new std::recursive_mutex();
}

void Mutex::Lock() {
    if (m_section == nullptr) Init(nullptr);
    m_section->lock();
}

bool Mutex::TryLock() {
    if (m_section == nullptr) Init(nullptr);
    return m_section->try_lock();
}

void Mutex::Unlock() {
    // Unlocking before the mutex exists does nothing.
    if (m_section != nullptr) m_section->unlock();
}
