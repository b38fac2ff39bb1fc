#pragma once

#include <QObject>
#include <QString>

namespace merovox::sipua {
class UserAgent;
}

namespace merovox {

// While the home shell exists: the agent watches the lines of the company's extensions in the address book
// (the member's own left out), again whenever the book changes, and its line states reach ColleagueLines.
// When it goes, the agent watches nothing and every state is unknown again.
class ColleagueLineFeed : public QObject {
    Q_OBJECT

public:
    ColleagueLineFeed(sipua::UserAgent& agent, QString ownExtension, QObject* parent = nullptr);
    ~ColleagueLineFeed() override;

private:
    void watchBook();

    sipua::UserAgent& m_agent;
    const QString m_ownExtension;
};

} // namespace merovox
