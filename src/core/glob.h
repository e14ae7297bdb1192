#pragma once
// The program-wide state object: owns the shared services, holds the user settings and the
// program-wide modes. One instance per run, reached through glob().
//
// Services of higher layers (communication processor, task list, text server, ...) are held
// through forward-declared pointers; the program hands TGlob a factory that creates them at
// their place in the start-up order, so this library does not depend on theirs.
#include <QPoint>
#include <QString>

#include <cstdint>

namespace tvx {

class TCommProc;
class TTaskList;

class TGlob {
public:
    TGlob();
    ~TGlob();
    TGlob(const TGlob&) = delete;
    TGlob& operator=(const TGlob&) = delete;

    // ---- services
    TCommProc* commproc = nullptr;
    TTaskList* tasklist = nullptr;

    // ---- window positions: section "windows" of the settings, keys NAME_TOP and NAME_LEFT
    // (default 0, negative values become 0).
    QPoint read_window_pos(const QString& component_name) const;
    void save_window_pos(const QString& component_name, int top, int left);
};

// The program-wide reference; nullptr before start-up and after shut-down.
TGlob* glob();
void set_glob(TGlob* g);

}  // namespace tvx
