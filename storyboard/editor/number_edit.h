#pragma once
// CNumberEdit: the skinned text box of a whole number that lives in its
// parent page (the title tab's font size). After every typed character and
// after Back, Space and Delete the text is read (at most three characters,
// atoi): a number within minimum..maximum is stored into the parent's
// value; anything else puts the parent's value back into the box ("%d"),
// so an emptied field shows the last valid number again. Losing the focus
// calls the callback with the parent window (the parent applies the value
// there).
//
// UI thread only.

#include <functional>

#include "skin/controls/graph_edit.h"

class CNumberEdit : public CGraphEdit {
 public:
    using Callback = std::function<void(CWindow* parent)>;

    CNumberEdit() = default;
    ~CNumberEdit() override = default;

    // Replaces both bounds (defaults 200 and 1).
    void SetRange(int maximum, int minimum) {
        m_maximum = maximum;
        m_minimum = minimum;
    }
    int GetMaximum() const { return m_maximum; }
    int GetMinimum() const { return m_minimum; }
    // The parent's member holding the value (not owned; null: none).
    void SetValue(int* value) { m_value = value; }
    void SetCallback(Callback callback) { m_callback = std::move(callback); }

    // Reads the text: true when it held a number of the range (stored),
    // false when the parent's value was put back.
    bool Validate();

 protected:
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
    void OnKillFocus(CWindow* newFocus) override;

 private:
    int m_maximum = 200;
    int m_minimum = 1;
    int* m_value = nullptr;
    Callback m_callback;
};
