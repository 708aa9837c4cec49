// The strip across the main window under its tool bar where the order entry puts its quick-deal bar.
#pragma once

class QWidget;

// The bar the frame lays out under its tool bar while it is visible (null: none).
void SetFrameQuickDealBar(QWidget* bar);
QWidget* FrameQuickDealBar();
