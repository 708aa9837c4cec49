// The trading panel form in a window of its own of the given size, shown; the window owns it.
#pragma once

#include "trading/connection/TradePanelForm.h"

#include <QVBoxLayout>
#include <QWidget>

inline TradePanelForm* ShowTradePanelForm(QWidget* place, int width, int height) {
    place->resize(width, height);
    auto* l = new QVBoxLayout(place);
    l->setContentsMargins(0, 0, 0, 0);
    auto* form = new TradePanelForm(nullptr, place);
    l->addWidget(form);
    place->show();
    return form;
}
