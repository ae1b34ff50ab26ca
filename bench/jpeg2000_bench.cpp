// Decoding JPEG 2000 pixel data through the toolkit's conversion to explicit little endian,
// beside OpenJPEG decoding the same codestream from a file on its own, in the same run. At the
// end the reporter prints each conversion's time as a ratio of OpenJPEG's.
#include "imaging/Jpeg2000Decoder.h"
#include "imaging/OpenJpegHandles.h"
#include "tests/support/DicomFixtures.h"
#include "tests/support/Jpeg2000Fixtures.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>

namespace {

// A compressed file in memory, and its codestream alone in a file of its own.
struct Subject {
    std::string name;
    // Parsed once by Load and converted again in each timed iteration, so it has to return to its
    // compressed state between iterations.
    std::unique_ptr<DcmFileFormat> file;
    std::filesystem::path codestreamPath;
};

// A smooth 16-bit field with noise, as a detector's image holds it.
fixtures::ImageSpec Synthetic512() {
    fixtures::ImageSpec spec;
    spec.rows = spec.columns = 512;
    // The fixed seed gives the same noise sequence on each run, so the size of the codestream and
    // the decoding work stay comparable between runs.
    std::mt19937 random(42);
    std::normal_distribution<double> noise(0.0, 150.0);
    for (int y = 0; y < spec.rows; ++y)
        for (int x = 0; x < spec.columns; ++x) {
            // The field lies between 18000 and 42000: 30000 at x = 0, and close to 42000 at x =
            // 63, y = 0, where the sine is near 1. With a deviation of 150 the noise hardly ever
            // reaches the clamp, which keeps each value within 16 unsigned bits.
            const double field = 30000 + 12000 * std::sin(x / 40.0) * std::cos(y / 30.0);
            spec.values.push_back(
                static_cast<int32_t>(std::clamp(field + noise(random), 0.0, 65535.0)));
        }
    return spec;
}

// The fragments of the file's single frame, joined.
fixtures::Codestream Codestream(DcmFileFormat& file) {
    DcmElement* element = nullptr;
    DcmPixelSequence* sequence = nullptr;
    fixtures::Codestream codestream;
    // The result needs no check of its own: if the element is absent, the pointer stays null, the
    // cast yields null and the test below throws.
    file.getDataset()->findAndGetElement(DCM_PixelData, element);
    auto* pixelData = dynamic_cast<DcmPixelData*>(element);
    if (!pixelData ||
        pixelData->getEncapsulatedRepresentation(EXS_JPEG2000LosslessOnly, nullptr, sequence).bad())
        throw std::runtime_error("no JPEG 2000 lossless pixel data");
    // Item 0 of an encapsulated pixel sequence is the offset table, not image data, so the
    // fragments start at 1. With one frame they all belong to the same codestream: a card of 3
    // means two fragments to join.
    for (unsigned long i = 1; i < sequence->card(); ++i) {
        DcmPixelItem* item = nullptr;
        Uint8* data = nullptr;
        sequence->getItem(item, i);
        item->getUint8Array(data);
        codestream.insert(codestream.end(), data, data + item->getLength());
    }
    return codestream;
}

Subject Load(const std::string& name, const std::filesystem::path& dicom,
             const std::filesystem::path& folder) {
    Subject subject{name, std::make_unique<DcmFileFormat>(), folder / (name + ".j2k")};
    if (subject.file->loadFile(dicom.c_str()).bad())
        throw std::runtime_error("cannot read " + dicom.string());
    // Without this the toolkit may leave large values on disk until first use, and the first
    // conversion would be timed with the file reading in it.
    subject.file->loadAllDataIntoMemory();
    const fixtures::Codestream codestream = Codestream(*subject.file);
    // The temporary stream is closed at the end of this statement, so the codestream is completely
    // written before a benchmark opens it.
    std::ofstream(subject.codestreamPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(codestream.data()),
               static_cast<std::streamsize>(codestream.size()));
    return subject;
}

void ToolkitConversion(benchmark::State& state, Subject* subject) {
    DcmDataset& dataset = *subject->file->getDataset();
    for (auto _ : state) {
        // The decoded pixels are added as a further representation beside the compressed original.
        if (dataset.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).bad())
            state.SkipWithError("conversion failed");
        state.PauseTiming();
        // Drops the decoded pixels, off the clock. If they stayed, the next iteration would find
        // the wanted representation present and measure no decoding.
        dataset.removeAllButOriginalRepresentations();
        state.ResumeTiming();
    }
}

void OpenJpegAlone(benchmark::State& state, Subject* subject) {
    for (auto _ : state) {
        // Stream and codec serve a single decode, so both are made anew in each iteration, and
        // opening and reading the file count in the time.
        openjpeg::Stream stream(
            opj_stream_create_default_file_stream(subject->codestreamPath.c_str(), OPJ_TRUE));
        // The J2K format is the bare codestream, which is what the joined fragments are, without
        // the JP2 file wrapper.
        openjpeg::Codec codec(opj_create_decompress(OPJ_CODEC_J2K));
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        opj_image_t* header = nullptr;
        if (!opj_setup_decoder(codec.get(), &parameters) ||
            !opj_read_header(stream.get(), codec.get(), &header))
            state.SkipWithError("header not read");
        // Reading the header allocates the image; the decode below fills in its component data.
        const openjpeg::Image image(header);
        if (!opj_decode(codec.get(), stream.get(), image.get()) ||
            !opj_end_decompress(codec.get(), stream.get()))
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(image->comps[0].data);
    }
}

// The console report without colours, then "ratio NAME: toolkit / OpenJPEG" for each subject,
// from the mean CPU time of each benchmark's runs (not reported with
// --benchmark_report_aggregates_only). Both decode on one thread, so CPU time compares them
// fairly on cores shared with other work.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) {
                // A new name starts at a sum of 0 and a count of 0. Aggregate rows such as mean or
                // median are left out above, since they would count the same runs twice.
                auto& [sum, count] = m_times[run.benchmark_name()];
                sum += run.GetAdjustedCPUTime();
                ++count;
            }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        // "Toolkit/" has 8 characters, so substr(8) leaves the subject's name, which finds the
        // partner under "OpenJPEG/". A subject whose partner did not run, for example because of a
        // filter, gets no ratio. Sums of 60 over 3 runs and 30 over 2 give 20 / 15, printed as
        // 1.33333.
        for (const auto& [name, time] : m_times)
            if (name.starts_with("Toolkit/") && m_times.contains("OpenJPEG/" + name.substr(8))) {
                const auto& baseline = m_times.at("OpenJPEG/" + name.substr(8));
                GetOutputStream() << "ratio " << name.substr(8) << ": "
                                  << (time.first / time.second) / (baseline.first / baseline.second)
                                  << " of OpenJPEG's own time\n";
            }
    }

private:
    // Sum of the CPU times per iteration and number of runs, by full benchmark name.
    std::map<std::string, std::pair<double, int>> m_times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    fixtures::TempDir folder;
    const fixtures::ImageSpec synthetic = Synthetic512();
    fixtures::WriteJpeg2000File(synthetic, folder / "512.dcm",
                                fixtures::EncodeJpeg2000Frames(synthetic));
    std::vector<Subject> subjects;
    subjects.push_back(Load("512x512 16-bit", folder / "512.dcm", folder.path()));
    subjects.push_back(
        Load("1760x1760 radiograph", fixtures::SamplesDir() / "RG3_J2KR.dcm", folder.path()));
    // The benchmarks keep the address of each subject, so the vector must not grow from here on
    // and must outlive the run.
    for (Subject& subject : subjects) {
        benchmark::RegisterBenchmark(("Toolkit/" + subject.name).c_str(), ToolkitConversion,
                                     &subject)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("OpenJPEG/" + subject.name).c_str(), OpenJpegAlone, &subject)
            ->Unit(benchmark::kMillisecond);
    }
    // The conversion needs a registered JPEG 2000 decoder, so this comes before the run and the
    // cleanup after it. Loading the subjects earlier only took out compressed fragments.
    Jpeg2000DecoderRegistration::registerCodecs();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    Jpeg2000DecoderRegistration::cleanup();
    benchmark::Shutdown();
}
