/*
 * Decides which page the shell shows. An action is looked up in a table by the current page, and a
 * hit goes through the same page change that direct navigation uses, so the range check and the
 * signal stay in one place. The dial button bypasses the table.
 */
#include "homeshell.h"

#include <array>

namespace merovox {
namespace {

constexpr int kNone = -1;
// Both sizes rely on CallOptionsPage and BackAction being the last values of their enums. A new
// page or action also needs its row or column: missing cells would be filled with 0, which passes
// as a page number, not with kNone.
constexpr int kPages = HomeShell::CallOptionsPage + 1;
constexpr int kActions = HomeShell::BackAction + 1;

// Rows are pages, columns actions, in the order of the enums.
constexpr std::array<std::array<int, kActions>, kPages> kTable = {{
    // volume, settings, create contact, bulk import, edit contact, add contact, back
    {HomeShell::AudioSettingsPage, HomeShell::CallOptionsPage, HomeShell::CreateContactPage,
     HomeShell::BulkImportPage, HomeShell::EditContactPage, kNone, kNone},
    {HomeShell::AudioSettingsPage, HomeShell::CallOptionsPage, kNone, kNone, kNone,
     HomeShell::CreateContactPage, kNone},
    {HomeShell::AudioSettingsPage, HomeShell::CallOptionsPage, kNone, kNone, kNone,
     HomeShell::CreateContactForNumberPage, kNone},
    {HomeShell::AudioSettingsPage, kNone, kNone, kNone, kNone, kNone, HomeShell::ContactsPage},
    {HomeShell::AudioSettingsPage, HomeShell::CallOptionsPage, kNone, kNone, kNone, kNone, kNone},
    {kNone, HomeShell::CallOptionsPage, kNone, kNone, kNone, kNone, kNone},
    {kNone, kNone, kNone, kNone, kNone, kNone, HomeShell::ContactsPage},
    {HomeShell::AudioSettingsPage, kNone, kNone, kNone, kNone, kNone, HomeShell::HistoryPage},
    {HomeShell::AudioSettingsPage, kNone, kNone, kNone, kNone, kNone, kNone},
}};

} // namespace

int HomeShell::target(int page, int action) {
    if (page < 0 || page >= kPages || action < 0 || action >= kActions)
        return kNone;
    // For example, page 7 with the last action, back, gives HistoryPage, while page 8 with back
    // gives kNone and the page stays.
    return kTable[page][action];
}

void HomeShell::changeActivePage(int page) {
    if (page < 0 || page >= kPages || page == m_activePage)
        return;
    m_activePage = page;
    emit activePageChanged();
}

void HomeShell::act(int action) {
    const int page = target(m_activePage, action);
    if (page != kNone)
        changeActivePage(page);
}

void HomeShell::pressDialButton(const QString& number) {
    // From another page the press only opens the dialer and ignores the number; a second press
    // dials.
    if (m_activePage != DialerPage) {
        changeActivePage(DialerPage);
        return;
    }
    // " 201 " is requested as "201", and a text of spaces alone requests nothing.
    const QString trimmed = number.trimmed();
    if (!trimmed.isEmpty())
        emit dialRequested(trimmed);
}

} // namespace merovox
