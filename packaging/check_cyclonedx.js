// SPDX-FileCopyrightText: 2027 the temperature_report developers
// SPDX-License-Identifier: MIT

// Validates CycloneDX JSON documents against the schema of the version
// each declares, strictly (no property that the schema does not name), with
// cyclonedx-library's validator, offline: its schemas ship in the package.
// Each refused document is named with what the validator said.
//
// usage: NODE_PATH=... node packaging/check_cyclonedx.js FILE...
'use strict';
const fs = require('node:fs');
const { Validation } = require('@cyclonedx/cyclonedx-library');

// The version of CycloneDX that the release writes, as documents declare it.
const written = '1.6';
// One validator, which compiles its schema once, for every document.
const validator = new Validation.JsonStrictValidator(written);

async function check(file) {
    const text = fs.readFileSync(file, 'utf8');
    let declared;
    try {
        declared = JSON.parse(text).specVersion;
    } catch (error) {
        return `not JSON: ${error.message}`;
    }
    // Only the version the release writes: an older one would be taken by
    // a looser schema.
    if (declared !== written) {
        return `of CycloneDX ${JSON.stringify(declared)}, not ${written}`;
    }
    const errors = await validator.validate(text);
    return errors === null ? null : JSON.stringify(errors);
}

(async () => {
    const files = process.argv.slice(2);
    if (files.length === 0) {
        console.error('usage: check_cyclonedx.js FILE...');
        process.exit(2);
    }
    let failed = false;
    for (const file of files) {
        const refusal = await check(file);
        if (refusal !== null) {
            console.error(`${file}: not a valid CycloneDX document: ${refusal}`);
            failed = true;
        }
    }
    process.exit(failed ? 1 : 0);
})();
