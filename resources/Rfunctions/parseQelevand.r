# Graphics of a Qelevand XML result, in base R.
#
#   parseQelevand(infile, outfiles, sourcePath)
#
# reads the result document `infile` (ISO-8859-1), parses the fixed-width
# tables of the elements it knows and writes into the folder `outfiles` one
# PNG per element (one per sample for the mismatch fits) and one PDF holding
# every plot. `sourcePath` is the folder of the shipped scripts. Run as a
# script, it takes the three from its arguments:
#
#   Rscript --vanilla parseQelevand.r result.xml Graphics/ Rfunctions/
#
# and ends with a non-zero status and a message when it cannot draw.

qel.summary.elements <- c("sumExpHeterozygosity", "sumThetaH", "sumNumAlleles", "sumAllelicSizeRange",
                          "sumGWIndex", "sumModGWIndex", "sumMolecDivIndexes")
qel.mismatch.elements <- c("mismatchDemogExp", "mismatchSpatialExp")
qel.matrix.elements <- c("PairFstMat", "PairFstPvalMat", "pairwiseDifferenceMatrix")

# Every occurrence of the known elements: its name, the value of its "pop"
# attribute (empty when it has none) and the lines between its tags.
qel.elements <- function(lines) {
    known <- c(qel.summary.elements, qel.mismatch.elements, qel.matrix.elements)
    pattern <- paste0("<(", paste(known, collapse = "|"), ")[ >]")
    found <- list()
    i <- 1L
    while (i <= length(lines)) {
        m <- regmatches(lines[i], regexec(pattern, lines[i]))[[1]]
        if (length(m) == 0L) {
            i <- i + 1L
            next
        }
        name <- m[2]
        pop <- regmatches(lines[i], regexec(paste0("<", name, "[^>]* pop=\"([^\"]*)\""), lines[i]))[[1]]
        close <- grep(paste0("</", name, ">"), lines[(i + 1L):length(lines)], fixed = TRUE)
        if (i == length(lines) || length(close) == 0L) stop("element ", name, " is not closed")
        last <- i + close[1L]
        body <- if (last - 1L > i) lines[(i + 1L):(last - 1L)] else character(0)
        found[[length(found) + 1L]] <- list(name = name, pop = if (length(pop)) pop[2] else "", body = body)
        i <- last + 1L
    }
    found
}

qel.is.number <- function(x) grepl("^[-+]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][-+]?[0-9]+)?$", x)

# The ends (character positions) of the blank-separated words of a line.
qel.word.ends <- function(line) {
    at <- gregexpr("[^ \t]+", line)[[1]]
    if (at[1] < 0) return(integer(0))
    as.integer(at + attr(at, "match.length") - 1L)
}

# A right-aligned table: a header line naming the columns and rows made of a
# label and numbers (the first word is the label when `first.is.label`, as
# a locus number is). The column width comes from the rows, so that names
# holding blanks stay whole.
qel.fixed.table <- function(body, header.pattern, first.is.label = FALSE) {
    header.at <- grep(header.pattern, body)
    if (length(header.at) == 0L) stop("no table header")
    header <- body[header.at[1]]
    rows <- body[-seq_len(header.at[1])]
    rows <- rows[!grepl("^[- \t]*$", rows)]
    values <- list()
    labels <- character(0)
    ends <- NULL
    for (row in rows) {
        words <- strsplit(trimws(row), "[ \t]+")[[1]]
        numeric <- qel.is.number(words)
        if (first.is.label) numeric[1] <- FALSE
        if (!any(numeric)) next
        first <- which(numeric)[1]
        # The numbers from the first one on, up to any trailing text.
        after <- first:length(words)
        run <- after[cumprod(numeric[after]) == 1]
        if (is.null(ends)) ends <- qel.word.ends(row)[run]
        n <- min(length(run), length(ends))
        labels <- c(labels, paste(words[seq_len(first - 1L)], collapse = " "))
        values[[length(values) + 1L]] <- as.numeric(words[run[seq_len(n)]])
    }
    if (length(values) == 0L) stop("a table without rows")
    n <- min(lengths(values))
    width <- if (length(ends) > 1L) stats::median(diff(ends)) else nchar(header)
    names <- trimws(substring(header, pmax(1L, ends[seq_len(n)] - width + 1L), ends[seq_len(n)]))
    m <- do.call(rbind, lapply(values, function(v) v[seq_len(n)]))
    dimnames(m) <- list(labels, names)
    m
}

# A lower-triangular or full matrix of numbered samples; "*" and missing
# cells are NA, a value with its s.d. ("0.009+-0.009") keeps the value.
qel.square.matrix <- function(body) {
    header.at <- grep("^[ \t]*1([ \t]+[0-9]+)*[ \t]*$", body)
    if (length(header.at) == 0L) stop("no matrix header")
    k <- length(strsplit(trimws(body[header.at[1]]), "[ \t]+")[[1]])
    m <- matrix(NA_real_, k, k, dimnames = list(seq_len(k), seq_len(k)))
    for (row in body[-seq_len(header.at[1])]) {
        words <- strsplit(trimws(row), "[ \t]+")[[1]]
        if (length(words) < 2L || !grepl("^[0-9]+$", words[1])) next
        r <- as.integer(words[1])
        if (r < 1L || r > k) next
        cells <- sub("\\+-.*$", "", words[-1])
        for (c in seq_len(min(k, length(cells))))
            if (qel.is.number(cells[c])) m[r, c] <- as.numeric(cells[c])
    }
    m
}

qel.file.name <- function(text) gsub("[^A-Za-z0-9_.-]", "_", text)

# The plots of one element: a list of (file name, drawing function).
qel.plots.of <- function(e) {
    if (e$name %in% qel.summary.elements) {
        header <- if (e$name == "sumMolecDivIndexes") "Statistics" else "Locus#"
        t <- qel.fixed.table(e$body, header, first.is.label = header == "Locus#")
        samples <- setdiff(colnames(t), c("Mean", "s.d.", "Tot. Het.", "Tot. number", "Tot.", ""))
        samples <- samples[samples %in% colnames(t)]
        if (e$name == "sumMolecDivIndexes") {
            row <- if ("Pi" %in% rownames(t)) "Pi" else rownames(t)[1]
            draw <- function() {
                graphics::barplot(t[row, samples], main = paste(e$name, "-", row), ylab = row, las = 2,
                                  col = "steelblue")
            }
        } else {
            loci <- grepl("^[0-9]+$", rownames(t))
            if (!any(loci)) stop(e$name, " holds no locus row")
            draw <- function() {
                graphics::matplot(as.integer(rownames(t)[loci]), t[loci, samples, drop = FALSE], type = "b",
                                  pch = 19, lty = 1, xlab = "Locus", ylab = e$name, main = e$name)
                graphics::legend("topright", legend = samples, col = seq_along(samples), lty = 1, bty = "n")
            }
        }
        return(list(list(file = e$name, draw = draw)))
    }
    if (e$name %in% qel.mismatch.elements) {
        t <- qel.fixed.table(e$body, "#Diff")
        if (ncol(t) < 3L) stop(e$name, " of ", e$pop, " has too few columns")
        title <- paste0(e$name, " (", e$pop, ")")
        draw <- function() {
            graphics::barplot(t[, 2], names.arg = t[, 1], col = "grey85", space = 0, xlab = "Number of differences",
                              ylab = "Frequency", main = title, ylim = c(0, max(t[, 2:ncol(t)], na.rm = TRUE) * 1.1))
            x <- seq_len(nrow(t)) - 0.5
            graphics::lines(x, t[, 3], col = "red", lwd = 2)
            if (ncol(t) >= 4L) graphics::lines(x, t[, 4], col = "blue", lwd = 2, lty = 2)
            graphics::legend("topright", legend = c("Observed", "Simulated", "Model")[seq_len(min(3L, ncol(t) - 1L))],
                             fill = c("grey85", NA, NA)[seq_len(min(3L, ncol(t) - 1L))], border = NA,
                             col = c(NA, "red", "blue"), lty = c(NA, 1, 2), bty = "n")
        }
        return(list(list(file = paste0(e$name, "_", qel.file.name(e$pop)), draw = draw)))
    }
    m <- qel.square.matrix(e$body)
    draw <- function() {
        k <- nrow(m)
        graphics::image(seq_len(k), seq_len(k), t(m[k:1, , drop = FALSE]), axes = FALSE, xlab = "", ylab = "",
                        main = e$name, col = grDevices::heat.colors(24))
        graphics::axis(1, at = seq_len(k), labels = colnames(m))
        graphics::axis(2, at = seq_len(k), labels = rev(rownames(m)), las = 1)
        for (r in seq_len(k)) for (c in seq_len(k))
            if (!is.na(m[r, c])) graphics::text(c, k - r + 1, format(m[r, c], digits = 3))
    }
    list(list(file = e$name, draw = draw))
}

parseQelevand <- function(infile, outfiles, sourcePath) {
    if (!file.exists(infile)) stop("the result document ", infile, " does not exist")
    con <- file(infile, encoding = "latin1")
    lines <- readLines(con, warn = FALSE)
    close(con)
    if (!dir.exists(outfiles) && !dir.create(outfiles, recursive = TRUE)) stop("cannot make the folder ", outfiles)
    elements <- qel.elements(lines)
    if (length(elements) == 0L) stop(infile, " holds no table this script can draw")
    plots <- list()
    for (e in elements) plots <- c(plots, qel.plots.of(e))
    # A name met twice (a second run appended to the document) gets a number.
    files <- make.unique(vapply(plots, function(p) p$file, ""), sep = "_")
    written <- character(0)
    for (i in seq_along(plots)) {
        png.file <- file.path(outfiles, paste0(files[i], ".png"))
        grDevices::png(png.file, width = 800, height = 600, type = "cairo")
        ok <- tryCatch({ plots[[i]]$draw(); TRUE }, finally = grDevices::dev.off())
        written <- c(written, png.file)
    }
    pdf.file <- file.path(outfiles, paste0(sub("\\.[^.]*$", "", basename(infile)), "_graphics.pdf"))
    grDevices::pdf(pdf.file, width = 8, height = 6)
    tryCatch(for (p in plots) p$draw(), finally = grDevices::dev.off())
    invisible(c(written, pdf.file))
}

if (sys.nframe() == 0L) {
    args <- commandArgs(trailingOnly = TRUE)
    if (length(args) != 3L) {
        message("usage: Rscript parseQelevand.r result.xml graphics-folder scripts-folder")
        quit(status = 2)
    }
    status <- tryCatch({
        files <- parseQelevand(args[1], args[2], args[3])
        message("parseQelevand: wrote ", length(files), " files into ", args[2])
        0L
    }, error = function(e) {
        message("parseQelevand: ", conditionMessage(e))
        1L
    })
    quit(status = status)
}
