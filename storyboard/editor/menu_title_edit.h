#pragma once
// CMenuTitleEdit: the menu title box of the DVD output step. Enter, after
// the box's own key handling, has its owner render the menu page again
// with the title as it stands.
//
// UI thread only.

#include "skin/controls/graph_edit.h"

// The output step as the title box sees it.
class IMenuTitleOwner {
 public:
    virtual ~IMenuTitleOwner() = default;
    virtual void RebuildMenuPreview() = 0;
};

class CMenuTitleEdit : public CGraphEdit {
 public:
    // The box's control id and text limit on the output step.
    static constexpr UINT kControlId = 2065;
    static constexpr int kTextLimit = 100;

    CMenuTitleEdit() = default;
    ~CMenuTitleEdit() override = default;

    // Not owned; null (the default): Enter does nothing more.
    void SetOwner(IMenuTitleOwner* owner) { m_owner = owner; }
    IMenuTitleOwner* GetOwner() const { return m_owner; }

 protected:
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;

 private:
    IMenuTitleOwner* m_owner = nullptr;
};
