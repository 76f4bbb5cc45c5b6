#pragma once
// CTitleSizeEdit: the title tab's font size field, a stand-in kept private
// to this folder until the editor's CNumberEdit exists, with the same
// rules: a skinned edit with a range (1..200 at first) that keeps no value
// of its own but reads and writes an int of its parent page. After every
// character and after Backspace, Space and Delete the text (at most 3
// characters) is read as a number: within the range it is stored into the
// value; otherwise the text shows the stored value again, so an emptied
// field shows the last valid value. Losing the focus calls the callback
// with the parent window.

#include <functional>

#include "skin/controls/graph_edit.h"

class CTitleSizeEdit : public CGraphEdit {
 public:
    using KillFocusCallback = std::function<void(CWindow* parent)>;

    // The parent's value the field edits (not owned; it outlives the field).
    explicit CTitleSizeEdit(int* value) : m_value(value) {}

    // Replaces both bounds.
    void SetRange(int maximum, int minimum) {
        m_maximum = maximum;
        m_minimum = minimum;
    }
    int GetMaximum() const { return m_maximum; }
    int GetMinimum() const { return m_minimum; }
    void SetKillFocusCallback(KillFocusCallback callback) { m_onKillFocus = std::move(callback); }
    // Shows the stored value.
    void ShowValue();
    // Reads the text: true when it was a number in range (stored), else the
    // stored value is shown again.
    bool Validate();

 protected:
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    void OnKillFocus(CWindow* newFocus) override;

 private:
    int* m_value;
    int m_maximum = 200;
    int m_minimum = 1;
    KillFocusCallback m_onKillFocus;
};
