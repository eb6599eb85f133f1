// SPDX-License-Identifier: Apache-2.0
#pragma once
// A pseudo-terminal pair for playing a device: the device's program reads and writes the master
// end, the host opens SlavePath() as its serial port. The slave end is set raw at 115200 baud and
// held open for the pair's life: without it the master reads EIO whenever the host closes its end,
// and the terminal's settings would be lost between two openings. POSIX only.

#include <string>

namespace devsim {

class Pty {
public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool IsOpen() const { return m_master >= 0; }
    // What failed when the pair could not be made.
    const std::string& Error() const { return m_error; }
    const std::string& SlavePath() const { return m_slavePath; }
    int Master() const { return m_master; }
    int Slave() const { return m_slave; }
    // Closes both ends: the host sees the line hang up.
    void Close();

private:
    bool Fail(const char* what);

    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
    std::string m_error;
};

} // namespace devsim
