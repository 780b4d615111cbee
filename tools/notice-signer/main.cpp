// Signs an update notice for publishing:
//   brimel-sign-notice <private-key.pem> <notice.json> [<signed.json>]
// The key is an OpenSSL RSA private key file; it never lives in the repository.
// The signed notice goes to the output file, or to standard output.

#include "tools/notice-signer/NoticeSigning.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 3 || argc > 4)
    {
        std::cerr << "usage: brimel-sign-notice <private-key.pem> <notice.json> [<signed.json>]\n";
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto keyFile = cwd.getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto noticeFile = cwd.getChildFile (juce::String::fromUTF8 (argv[2]));

    const auto keys = halvik::online::signing::readPrivateKeyPem (keyFile.loadFileAsString());

    if (!keys)
    {
        std::cerr << "cannot read an RSA private key from " << keyFile.getFullPathName() << "\n";
        return 1;
    }

    const auto signedText = halvik::online::signing::signNotice (noticeFile.loadFileAsString(), *keys);

    if (signedText.isEmpty())
    {
        std::cerr << "the notice is not a JSON object, or its signature did not verify\n";
        return 1;
    }

    if (argc == 4)
    {
        const auto outFile = cwd.getChildFile (juce::String::fromUTF8 (argv[3]));

        if (!outFile.replaceWithText (signedText + "\n", false, false, "\n"))
        {
            std::cerr << "cannot write " << outFile.getFullPathName() << "\n";
            return 1;
        }
    }
    else
    {
        std::cout << signedText << "\n";
    }

    return 0;
}
