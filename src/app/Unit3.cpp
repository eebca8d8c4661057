#include "Unit3.h"

#include <string>

#include "ConversionSettings.h"
#include "PreviewStrip.h"
#include "Unit1.h"

namespace granulon {

TForm3* Form3 = nullptr;

TForm3::TForm3() {
    SetLeft(159);
    SetTop(216);
    SetBorderStyle(bsDialog);
    SetCaption("Contrast");
    SetClientWidth(605);
    SetClientHeight(253);

    Bevel1 = new TBevel(this);
    Bevel1->SetBounds(8, 8, 577, 193);

    Label2 = new TLabel(this);
    Label2->SetBounds(456, 136, 32, 13);
    Label2->SetCaption("Label2");

    Label1 = new TLabel(this);
    Label1->SetBounds(456, 112, 32, 13);
    Label1->SetCaption("Label1");

    Label3 = new TLabel(this);
    Label3->SetBounds(456, 160, 32, 13);
    Label3->SetCaption("Label3");

    PaintBox1 = new TPaintBox(this);
    PaintBox1->SetBounds(32, 40, 512, 50);
    PaintBox1->OnPaint = Bind(this, &TForm3::PaintBox1Paint);

    Button1 = new TButton(this);
    Button1->SetBounds(224, 216, 75, 25);
    Button1->SetCaption("OK");
    Button1->SetModalResult(mrOk);
    Button1->SetTabOrder(0);

    Button2 = new TButton(this);
    Button2->SetBounds(304, 216, 75, 25);
    Button2->SetCaption("Cancel");
    Button2->SetModalResult(mrCancel);
    Button2->SetTabOrder(1);

    // The bars show no tick marks and no selection, which is how a new bar
    // starts; the handler is bound last so that building the form runs none.
    TrackBar1 = new TTrackBar(this);
    TrackBar1->SetBounds(24, 112, 401, 45);
    TrackBar1->SetMax(255);
    TrackBar1->SetOrientation(trHorizontal);
    TrackBar1->SetFrequency(1);
    TrackBar1->SetPosition(0);
    TrackBar1->SetTabOrder(2);
    TrackBar1->OnChange = Bind(this, &TForm3::TrackBar1Change);

    TrackBar2 = new TTrackBar(this);
    TrackBar2->SetBounds(24, 136, 401, 45);
    TrackBar2->SetMax(255);
    TrackBar2->SetOrientation(trHorizontal);
    TrackBar2->SetFrequency(1);
    TrackBar2->SetPosition(0);
    TrackBar2->SetTabOrder(3);
    TrackBar2->OnChange = Bind(this, &TForm3::TrackBar2Change);

    TrackBar3 = new TTrackBar(this);
    TrackBar3->SetBounds(24, 160, 401, 25);
    TrackBar3->SetMax(255);
    TrackBar3->SetOrientation(trHorizontal);
    TrackBar3->SetFrequency(1);
    TrackBar3->SetPosition(0);
    TrackBar3->SetTabOrder(4);
    TrackBar3->OnChange = Bind(this, &TForm3::TrackBar3Change);

    ActionList1 = new TActionList(this);
    CheckPositions = new TAction(this);
    CheckPositions->SetCaption("CheckPositions");
    CheckPositions->SetActionList(ActionList1);
    CheckPositions->OnExecute = Bind(this, &TForm3::CheckPositionsExecute);
    DrawFrame = new TAction(this);
    DrawFrame->SetCaption("DrawFrame");
    DrawFrame->SetActionList(ActionList1);
    DrawFrame->OnExecute = Bind(this, &TForm3::DrawFrameExecute);
}

// The prefix of Label1 is read from the mode each time, so that a bar that
// already stands at the new mode's threshold still gets the right text.
void TForm3::TrackBar1Change(TObject*) {
    const std::string prefix = ConversionSettings.FourShades ? "Color 3-2 : " : "Color 1-0 : ";
    Label1->SetCaption(prefix + std::to_string(TrackBar1->Position()));
    CheckPositionsExecute(nullptr);
}

void TForm3::TrackBar2Change(TObject*) {
    Label2->SetCaption("Color 2-1 : " + std::to_string(TrackBar2->Position()));
    CheckPositionsExecute(nullptr);
}

void TForm3::TrackBar3Change(TObject*) {
    Label3->SetCaption("Color 1-0 : " + std::to_string(TrackBar3->Position()));
    CheckPositionsExecute(nullptr);
}

// Bars are only ever pushed up to their left neighbour, so the nested change
// handlers this starts always end, at most three deep. The positions are read
// again after the first push, which may have moved TrackBar2.
void TForm3::CheckPositionsExecute(TObject*) {
    if (TrackBar1->Position() > TrackBar2->Position()) TrackBar2->SetPosition(TrackBar1->Position());
    if (TrackBar2->Position() > TrackBar3->Position()) TrackBar3->SetPosition(TrackBar2->Position());
    DrawFrameExecute(nullptr);
    PaintBox1Paint(nullptr);
}

void TForm3::PaintBox1Paint(TObject*) { PaintBox1->Canvas()->Draw(0, 0, PreviewBitmap); }

// The positions come from the bars, not from the stored thresholds, so the
// strip follows a move before anything is stored.
void TForm3::DrawFrameExecute(TObject*) {
    if (!PreviewBitmap) return;  // only before the main window exists
    granulon::DrawFrame(*PreviewBitmap, ConversionSettings.FourShades, TrackBar1->Position(), TrackBar2->Position(),
                        TrackBar3->Position());
}

}  // namespace granulon
