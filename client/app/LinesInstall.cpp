// The frame creates the tool box on the first press of 画线工具 and keeps it; the tool it arms is read by
// the K-line chart when the user clicks. Commands of the box that concern the active chart (全部删除,
// 螺历) go to that chart through the frame's command interface.
#include "LinesInstall.h"

#include "chart/ChartServices.h"
#include "chart/lines/Line.h"
#include "chart/lines/Linetool.h"
#include "chart/lines/Textline.h"
#include "mainframe/FrameCommands.h"
#include "mainframe/FrameSeams.h"
#include "mainframe/Mainform.h"
#include "views/FrameServices.h"
#include "views/PaneInterface.h"

#include <QPointer>

namespace {

class LinePalette : public LineToolPalette {
public:
    explicit LinePalette(TMFrame* frame) : frame_(frame), box_(new TLineToolBox(frame)) {
        box_->activeIsChart = [this] { return ChartTarget() != nullptr; };
        box_->deleteAllLines = [this] {
            if (FrameCommandTarget* t = ChartTarget()) t->DeleteAllLines();
        };
        box_->setLuoli = [this](bool on) {
            if (FrameCommandTarget* t = ChartTarget()) t->SetTimeCycleMarks(on);
        };
        box_->closed = [this] {
            if (!frame_) return;
            if (FrameToolButton* b = frame_->ToolBar1 ? frame_->ToolBar1->Find("LineBtn") : nullptr)
                b->down = false;
            if (frame_->ToolBar1) frame_->ToolBar1->update();
            if (FrameCommandTarget* t = ChartTarget()) t->SetLineToolChecked(false);
        };
    }
    ~LinePalette() override { delete box_.data(); }

    QWidget* Widget() override { return box_; }
    bool ButtonDown(int kind) const override { return box_ && box_->ButtonDown(kind); }
    void SetButtonDown(int kind, bool down) override {
        if (box_) box_->SetButtonDown(kind, down);
    }
    void ReleaseButtons() override {
        if (box_) box_->ReleaseButtons();
    }

private:
    FrameCommandTarget* ChartTarget() const {
        if (!frame_) return nullptr;
        TMultiViewChild* p = framecmd::ActivePane(*frame_);
        return framecmd::TypeOf(p) == VIEW_TYPE_TECH ? framecmd::Target(p) : nullptr;
    }

    QPointer<TMFrame> frame_;
    QPointer<TLineToolBox> box_;
};

} // namespace

void InstallLines() {
    InstallChartLines();
    // 画线工具 of the K-line chart's menu works the frame's tool button.
    GetChartFrameHooks().toggleLineTools = [](QWidget* chart) {
        if (auto* f = chart ? dynamic_cast<TMFrame*>(chart->window()) : nullptr) f->LineBtnClick();
    };
    GetChartFrameHooks().lineToolsShown = [](QWidget* chart) {
        auto* f = chart ? dynamic_cast<TMFrame*>(chart->window()) : nullptr;
        return f && f->LineToolBox && f->LineToolBox->Widget()->isVisible();
    };
    GetLineHooks().editText = [](TLine& line) { return RunTextLineDialog(line); };
    GetFrameSeams().createLineToolBox = [](QWidget* frame) -> std::unique_ptr<LineToolPalette> {
        auto* f = dynamic_cast<TMFrame*>(frame);
        if (!f) return nullptr;
        return std::make_unique<LinePalette>(f);
    };
}
