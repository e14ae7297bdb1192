#pragma once
// What the app's parts ask of the main window: the requests the menus raise and the drive
// dialogue serves, the busy display, menu items, the port, the offline file. The main window
// (TTestbed) is the one host; the drive dialogue, the file dialogs and the first-commissioning
// window include this header and not the window's, so the window's units do not lead back to it.
#include "core/software_information.h"
#include "platform/tickclock.h"

#include <QString>

#include <cstdint>

class QAction;
class QMdiArea;
class QWidget;

namespace tvx {

class tUpdateForm;

class TMainHost {
public:
    // ---- request flags (set to 1 by the requesters, served by the drive dialogue)
    std::uint8_t req_save = 0;
    std::uint8_t req_default_params = 0;
    std::uint8_t req_reset = 0;
    std::uint8_t req_baudrate = 0;
    std::uint8_t req_firmware = 0;
    std::uint8_t req_restart_tasks = 0;
    std::uint8_t req_recalc_limits = 0;
    std::uint8_t req_firmware_start = 0;
    std::uint8_t offer_firmware = 0;
    std::uint8_t reidentify = 0;
    std::uint8_t test_fw_warn_pending = 1;
    std::uint8_t exit_query_pending = 1;
    std::uint8_t exit_after_save = 0;
    std::uint8_t exit_variant_file = 0;
    std::uint8_t exit_variant_file_drive = 0;
    std::uint8_t zuba_reason = 0;
    // The version whose limit section stands in when the drive's own is missing.
    TSoftware_Information default_fw{QStringLiteral("default_FW")};

    // The window itself (parent of dialogs, context of its timers) and its task-list form.
    virtual QWidget* host_window() = 0;
    virtual tUpdateForm& host_form() = 0;
    virtual QMdiArea* mdi_area() const = 0;
    // A menu item or speed button by its component name (nullptr when not built).
    virtual QAction* action(const QString& name) const = 0;

    virtual void win_reset() = 0;
    virtual void set_strings() = 0;
    virtual void show_online_state() = 0;
    virtual bool reopen_comport(std::int32_t baud) = 0;
    // A transfer with the drive begins: the table no longer stands for the offline file.
    virtual void forget_offline_file() = 0;
    virtual void menues_visible() = 0;
    virtual void set_edition_menus() = 0;
    // The status bar shows a long drive action (the caption of text `what`, over `expected_ms`).
    virtual void begin_busy(int what, Tick expected_ms) = 0;
    virtual void end_busy() = 0;
    virtual void set_device_text(const QString& text) = 0;
    virtual void set_window_layout() = 0;
    // The drive's "SAVE!" has ended (an exit that waits for it goes on).
    virtual void drive_save_ended(bool confirmed) = 0;
    virtual void men_savepar_click() = 0;
    virtual void men_DP_default_servoClick() = 0;
    virtual void men_D_resetClick() = 0;
    virtual void men_D_firmwareClick() = 0;
    virtual void start_firmware_download() = 0;
    virtual void men_D_exitClick() = 0;

protected:
    ~TMainHost() = default;
};

// The one main window as a host; nullptr when none exists.
TMainHost* main_host();

}  // namespace tvx
