// Common controls of the windowing-platform stand-in: the slider (trackbar)
// and the progress bar.
#pragma once
#include <afxwin.h>
#include <commctrl.h>

class CSliderCtrl : public CWnd {
public:
    void SetRange(int minimum, int maximum, BOOL redraw = FALSE);
    int GetRangeMin() const;
    int GetRangeMax() const;
    void SetPos(int position);
    int GetPos() const;
    void SetTicFreq(int frequency);
    int SetLineSize(int size);
    int GetLineSize() const;
};

class CProgressCtrl : public CWnd {
public:
    // 16-bit range.
    void SetRange(short lower, short upper);
    int SetPos(int position);
    int GetPos() const;
    int SetStep(int step);
    int StepIt();
};
