#pragma once
// The Contrast dialog: track bars for the thresholds of the current mode, with
// the preview strip showing where the gray levels fall while the bars move.
#include "Actions.h"
#include "Controls.h"
#include "Forms.h"

namespace granulon {

class TForm3 : public TForm {
public:
    TActionList* ActionList1;
    TAction* CheckPositions;
    TButton* Button1;
    TButton* Button2;
    TBevel* Bevel1;
    TTrackBar* TrackBar1;
    TTrackBar* TrackBar2;
    TTrackBar* TrackBar3;
    TLabel* Label2;
    TLabel* Label1;
    TLabel* Label3;
    TPaintBox* PaintBox1;
    TAction* DrawFrame;

    void TrackBar1Change(TObject* Sender);
    void TrackBar2Change(TObject* Sender);
    void TrackBar3Change(TObject* Sender);
    void CheckPositionsExecute(TObject* Sender);
    void PaintBox1Paint(TObject* Sender);
    void DrawFrameExecute(TObject* Sender);

    TForm3();
};

extern TForm3* Form3;

}  // namespace granulon
