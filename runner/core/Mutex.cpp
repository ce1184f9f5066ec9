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

void Mutex::Unlock() {
    if (m_section != nullptr) m_section->unlock();
}
