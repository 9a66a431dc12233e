/*
 * Checks that supportMailLink turns a kind, a subject and a body into a compose link for the mail
 * program or a web mailer, with both texts cut to a length and percent-encoded.
 */
#include "ddd/app/shell/SupportMail.h"

#include <gtest/gtest.h>

namespace ddd::app {
namespace {

// Returns everything after "&body=" (six characters), so the body has to be the link's last
// parameter.
std::string bodyOf(const std::string& link) { return link.substr(link.find("&body=") + 6); }

TEST(SupportMail, LinksPerKind) {
    EXPECT_EQ(supportMailLink("mail", "Grüße", "a b"),
              std::string("mailto:") + kSupportMailAddress + "?subject=Gr%C3%BC%C3%9Fe&body=a%20b");
    const std::string gmail = supportMailLink("gmail", "s", "b");
    EXPECT_EQ(gmail.rfind("https://", 0), 0u);
    EXPECT_NE(gmail.find("/mail/?view=cm&fs=1&to=support%40"), std::string::npos);
    EXPECT_NE(gmail.find("&su=s&body=b"), std::string::npos);
    const std::string outlook = supportMailLink("outlook", "s", "b");
    EXPECT_NE(outlook.find("/mail/deeplink/compose?to=support%40"), std::string::npos);
    EXPECT_NE(outlook.find("&subject=s&body=b"), std::string::npos);
    // Kinds are matched exactly. An unknown one gives an empty link.
    for (const char* kind : {"Mail", "", "web"}) EXPECT_EQ(supportMailLink(kind, "s", "b"), "") << kind;
    EXPECT_EQ(percentEncode("aZ09-._~ /@ä"), "aZ09-._~%20%2F%40%C3%A4");
}

TEST(SupportMail, CutsWithoutSplittingCharactersOrLineBreaks) {
    EXPECT_EQ(bodyOf(supportMailLink("mail", "", std::string(1300, 'a'))), std::string(1200, 'a'));
    // Byte 1200 falls inside "ä": 1199 letters stay.
    EXPECT_EQ(bodyOf(supportMailLink("mail", "", std::string(1199, 'a') + "ä" + "zz")), std::string(1199, 'a'));
    // A cut between CR and LF loses the CR too.
    EXPECT_EQ(bodyOf(supportMailLink("mail", "", std::string(1199, 'a') + "\nb")), std::string(1199, 'a'));
    EXPECT_EQ(bodyOf(supportMailLink("mail", "", "x\ny")), "x%0D%0Ay");
    const std::string subject = supportMailLink("mail", std::string(250, 's') + "\n", "");
    // Takes 201 characters, the 200 letters that are kept and the "&" after them, to show that the
    // subject ends there.
    EXPECT_EQ(subject.substr(subject.find("subject=") + 8, 201), std::string(200, 's') + "&");
    // In a subject, line breaks and tabs turn into spaces, whereas the body keeps its breaks as CR
    // LF.
    EXPECT_NE(supportMailLink("mail", "a\nb\tc", "").find("subject=a%20b%20c&"), std::string::npos);
}

}  // namespace
}  // namespace ddd::app
