// Uploads that go over FTP to a port on the loopback (a server of the
// test's own), with a login of the tests' own, whatever the preferences say.
#pragma once

#include "upload/transfersettings.h"
#include "windows/upload/uploadwindowhooks.h"

namespace testsupport {

inline void uploadsGoTo(quint16 port)
{
    UploadWindowHooks::transferSettings = [port] {
        TransferSettings s;
        s.protocolText = QStringLiteral("FTP");
        s.host = QStringLiteral("127.0.0.1");
        s.portText = QString::number(port);
        s.user = QStringLiteral("photolab");
        s.password = QStringLiteral("secret");
        return s;
    };
}

} // namespace testsupport
