// A clean platform for each picture test: drive D: on a fresh folder, the
// Windows stand-in and the window library's workstations reset, alerts
// recorded.
#pragma once

#include "imgkit.h"
#include "lmwinlib/pictures.h"
#include "lmwinlib/vdi_ws.h"
#include "shell/lmalert.h"
#include "win/headless.h"

namespace pictest {

class Pictures : public imgkit::TempDrive {
  protected:
    void SetUp() override {
        imgkit::TempDrive::SetUp();
        lmw_pictures_reset();
        lmw_vdi_reset();
        win_headless_reset();
        alert_rec_install(0);
    }
    void TearDown() override {
        lmw_pictures_reset();
        lmw_vdi_reset();
        win_headless_reset();
        alert_set_sink(nullptr);
        imgkit::TempDrive::TearDown();
    }
    // Number of message boxes showing a text.
    static int boxes_showing(const char *text) {
        int n = 0;
        for (int i = 0; i < alert_rec_count(); ++i)
            if (alert_rec_get(i)->kind == 1 && std::string(alert_rec_get(i)->text) == text)
                ++n;
        return n;
    }
};

} // namespace pictest
