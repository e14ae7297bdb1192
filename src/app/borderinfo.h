#pragma once
// The info window shown while a longer job runs (limits taken from the drive's firmware, a
// parameter-set file being analysed); the code that opens it closes it again through the
// task list (task "border_info").
#include "ui/updateform.h"

#include <cstdint>

class QLabel;

namespace tvx {

class Tfo_border_info : public tUpdateForm {
    Q_OBJECT
public:
    explicit Tfo_border_info(QWidget* parent = nullptr);

    // 1 limits from the firmware, 2 parameter data base, 3 parameter-set analysis.
    void set_mode(std::int32_t mode) { m_mode = mode; }
    std::int32_t mode() const { return m_mode; }
    QString info_text() const;

    std::uint8_t ser_Update() override { return 0; }
    void win_reset() override;
    void set_strings() override;

    QLabel* lab_info = nullptr;

private:
    std::int32_t m_mode = 0;
};

// Creates, shows and registers the info window of a mode as "border_info".
void show_border_info(std::int32_t mode);
// The info window of the limits taken from the firmware.
void show_border_info_limits();

}  // namespace tvx
