#!/usr/bin/env bash
# Builds the libFuzzer target of the XML reader with Debian's clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, over the reader, the text helpers beside it and the framework's core,
# events and data structure modules alone, and lays out its seed corpus: files of the kinds the
# plug-in reads.
#
#   tests/platform/fuzz/build.sh [build folder]        (default: build-fuzz)
#   build-fuzz/xml_reader_fuzz -max_total_time=600 -timeout=10 build-fuzz/corpus
set -euo pipefail
cd "$(dirname "$0")/../../.."

out="${1:-build-fuzz}"
mkdir -p "$out/corpus"
juce_modules="${BRIMEL_JUCE_MODULES:-/usr/share/juce/modules}"
cxx="${CXX_FUZZ:-clang++-14}"
flags=(-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I. -I"$juce_modules"
       -DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 -DJUCE_STANDALONE_APPLICATION=0 -DJUCE_USE_CURL=0
       -DJUCE_WEB_BROWSER=0 -DJUCE_MODULE_AVAILABLE_juce_core=1 -DJUCE_MODULE_AVAILABLE_juce_events=1
       -DNDEBUG=1)

# The framework's modules the reader needs, once each; they change only with the framework.
for module in juce_core juce_events juce_data_structures; do
    if [ ! -f "$out/$module.o" ]; then
        "$cxx" "${flags[@]/-fsanitize=fuzzer,/-fsanitize=fuzzer-no-link,}" -DJUCE_MODULE_AVAILABLE_$module=1 \
            -c "$juce_modules/$module/$module.cpp" -o "$out/$module.o"
    fi
done

"$cxx" "${flags[@]}" tests/platform/fuzz/XmlReaderFuzzTarget.cpp platform/XmlReader.cpp platform/SafeFileText.cpp \
    "$out/juce_core.o" "$out/juce_events.o" "$out/juce_data_structures.o" $(pkg-config --libs expat zlib) \
    -lpthread -ldl -o "$out/xml_reader_fuzz"

# Seeds: a settings file, a preset file and a host state as the plug-in writes them, and the tests'
# golden host states as the text inside their envelope.
cp tests/platform/fuzz/seeds/* "$out/corpus/"
for state in tests/platform/states/*.bin; do
    tail -c +9 "$state" | head -c -1 > "$out/corpus/state-$(basename "$state" .bin).xml"
done
echo "built $out/xml_reader_fuzz; seeds in $out/corpus"
