// Opens the link the communication settings choose, each time the communication thread asks:
// the serial port by its system name (Qt Serial Port), or an RFCOMM socket to the unit's
// Bluetooth address (channel 1). The settings window changes the choice from the user-interface
// thread; the next connection (after a reset) uses it.
#pragma once

#include <QMutex>
#include <memory>

#include "link/byte_stream.h"
#include "link/communication_settings.h"

class CLinkOpener {
  public:
    void SetSettings(const CCommunicationSettings& settings);
    CCommunicationSettings Settings() const;
    // A stream for the chosen transport, or nullptr when it cannot be opened (or nothing is
    // chosen).
    std::unique_ptr<CByteStream> Open();

  private:
    mutable QMutex m_lock;
    CCommunicationSettings m_settings;
};
