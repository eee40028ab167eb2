; Disk-sound benchmark disk (one side, booted by any disk BIOS that loads the boot files): a disk
; game's sound driver with the disk system's wave channel always playing, over pulse 2 and the
; triangle. A row every eight frames: a new wave pitch with a fresh volume envelope (falling on
; even rows, rising on odd ones); the modulator's depth follows its own envelope (rising through
; the first half of each bar, set directly in the second); every frame a small pitch vibrato, and
; every bar (eight rows) the wave RAM is rewritten with the other of two waves. Picture on; the
; main loop reads the pad and does a little table work, as game logic would.

.setcpu "6502"

PROGRAM_SIZE = $0800
ROW_FRAMES = 8

.segment "HEADER"
  .byte "FDS", $1A, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0

.segment "HEAD0"
  ; disk-info block: maker 0, name "MUS", side A, disk 0, boot files up to ID 1
  .byte $01, "*NINTENDO-HVC*", $00, "MUS", $20, $00, $00, $00, $00, $00, $01
  .byte $FF, $FF, $FF, $FF, $FF
  .res 56 - 31, $00
  .byte $02, 2                                      ; file count
  ; file 0: the program at $6000
  .byte $03, 0, 0, "MUSIC   "
  .word $6000, PROGRAM_SIZE
  .byte 0
  .byte $04

.segment "HEAD1"
  ; file 1: the game's NMI, reset and IRQ vectors
  .byte $03, 1, 1, "VECTORS "
  .word $DFF6, 10
  .byte 0
  .byte $04

.segment "VECTORS"
  .word nmi, nmi, nmi, reset, irq

.segment "REST"
  .byte $00

; ---- Zero page above the BIOS's own
frames    = $40        ; 16 bits, NMIs seen
ready     = $42
tick      = $43
row       = $44        ; 0..31
pitch     = $45        ; 16 bits: the row's wave pitch
wave_b    = $47        ; which wave is in wave RAM
arp       = $48
p2vol     = $49
pad       = $4A
work      = $0300

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #$00
  sta $2000
  sta $2001
  lda #$40
  sta $4017
  lda #$83
  sta $4023            ; disk and sound registers on
  ldx #$40
  lda #0
clear:
  sta $00,x
  inx
  bne clear
  ; pattern table 0: sixteen tiles; nametable 0: rows of them
  lda #$00
  sta $2006
  sta $2006
  ldx #0
tiles:
  txa
  sta $2007
  eor #$5A
  sta $2007
  inx
  bne tiles
  lda #$20
  sta $2006
  lda #$00
  sta $2006
  ldy #4
  ldx #0
nt:
  txa
  and #$0F
  sta $2007
  inx
  bne nt
  dey
  bne nt
  lda #$3F
  sta $2006
  lda #$00
  sta $2006
  ldx #0
pal:
  txa
  ora #$10
  sta $2007
  inx
  cpx #32
  bne pal
  ; disk sound: the first wave, the modulator's table, master envelope speed
  jsr load_wave
  lda #$80
  sta $4087            ; modulator halted while its table is written
  ldx #0
mod_tab:
  lda mod_table,x
  sta $4088
  inx
  cpx #32
  bne mod_tab
  lda #$80
  sta $408A
  lda #$20
  sta $4086
  lda #$00
  sta $4087            ; modulator running at $020
  ; pulse 2 and the triangle
  lda #$06
  sta $4015
  lda #$08
  sta $4005
  lda #$FF
  sta $4008
  lda #$80
  sta $2000            ; NMI on
  lda #$0A
  sta $2001            ; background on
  cli

main:
  lda ready
  beq main
  lda #0
  sta ready
  lda #1
  sta $4016
  lda #0
  sta $4016
  ldx #8
read_pad:
  lda $4016
  lsr a
  rol pad
  dex
  bne read_pad
  ldx #0
logic:
  lda work,x
  adc frames
  sta work,x
  inx
  cpx #64
  bne logic
  jmp main

nmi:
  pha
  txa
  pha
  tya
  pha
  lda #0
  sta $2005
  sta $2005
  jsr music
  inc frames
  bne :+
  inc frames+1
: lda #1
  sta ready
  pla
  tay
  pla
  tax
  pla
irq:
  rti

; Wave RAM from one of the two waves (wave_b); the wave is halted while it is written.
load_wave:
  lda #$80
  sta $4089
  ldx #0
  lda wave_b
  bne second
first:
  lda wave0,x
  sta $4040,x
  inx
  cpx #64
  bne first
  beq loaded
second:
  lda wave1,x
  sta $4040,x
  inx
  cpx #64
  bne second
loaded:
  lda #$00
  sta $4089            ; master volume full, wave RAM read-only again
  rts

.include "song_clock.inc"

row_start:
  lda row
  and #7
  bne same_wave
  lda wave_b
  eor #1
  sta wave_b
  jsr load_wave
same_wave:
  ldx row
  lda melody,x
  tay
  lda pitch_lo,y
  sta pitch
  sta $4082
  lda pitch_hi,y
  sta pitch+1
  sta $4083            ; wave running, envelopes on
  txa
  and #1
  tay
  lda vol_start,y      ; gain set directly, then the envelope takes it from there
  sta $4080
  lda vol_env,y
  sta $4080
  lda #$00
  sta $4085            ; modulator counter back to the middle
  txa
  and #7
  cmp #4
  bcs direct_depth
  lda #$80             ; depth 0, then rising
  sta $4084
  lda #$46
  sta $4084
  jmp bass
direct_depth:
  lda #$8C             ; depth 12
  sta $4084
bass:
  lda bass_notes,x
  tay
  lda tri_lo,y
  sta $400A
  lda tri_hi,y
  ora #$08
  sta $400B
  lda #10
  sta p2vol
  rts

every_frame:
  ; wave pitch vibrato around the row's note
  lda frames
  and #3
  tax
  lda pitch
  clc
  adc vibrato,x
  sta $4082
  ; pulse 2: the row's chord, a note a frame, fading
  ldx arp
  inx
  cpx #3
  bcc :+
  ldx #0
: stx arp
  lda row
  lsr a
  lsr a
  lsr a
  tay
  lda chord_root,y
  clc
  adc arp_step,x
  tay
  lda #$70
  ora p2vol
  sta $4004
  lda tri_lo,y
  sta $4006
  lda tri_hi,y
  sta $4007
  lda p2vol
  cmp #3
  bcc :+
  dec p2vol
: rts

; ---- Song data
.define WAVE_PITCHES 613, 650, 688, 729, 772, 818, 867, 919, 973, 1031, 1092, 1157, 1226, 1299, 1376, 1458, 1545, 1637, 1734, 1837, 1947, 2062, 2185, 2315, 2452
pitch_lo: .lobytes WAVE_PITCHES    ; disk wave pitches from C4 up by semitones
pitch_hi: .hibytes WAVE_PITCHES
.define TIMERS 1709, 1613, 1523, 1437, 1356, 1280, 1208, 1140, 1076, 1016, 959, 905, 854, 806, 761, 718, 678, 640, 604, 570, 538, 507, 479, 452
tri_lo: .lobytes TIMERS            ; 2A03 timers from C2 (pulse) / C1 (triangle) up
tri_hi: .hibytes TIMERS
melody:
  .byte 0, 4, 7, 12, 11, 7, 4, 2, 5, 9, 12, 17, 16, 12, 9, 5
  .byte 7, 11, 14, 19, 17, 14, 11, 7, 12, 7, 4, 0, 4, 7, 9, 24
bass_notes:
  .byte 12, 12, 19, 19, 12, 12, 19, 19, 17, 17, 12, 12, 17, 17, 12, 12
  .byte 19, 19, 14, 14, 19, 19, 14, 14, 12, 12, 19, 19, 12, 19, 12, 19
chord_root: .byte 12, 17, 19, 12
arp_step:   .byte 0, 4, 7
vibrato:    .byte 0, 3, 0, $FD
vol_start:  .byte $A0, $84        ; gain 32 / gain 4, set directly
vol_env:    .byte $0A, $4A        ; envelope falling / rising, speed 10
mod_table:  .byte 1, 1, 2, 2, 1, 1, 0, 0, 7, 7, 6, 6, 7, 7, 0, 0
            .byte 1, 2, 3, 2, 1, 0, 7, 6, 5, 6, 7, 0, 1, 0, 7, 0
wave0:                            ; a sine
  .byte 32, 35, 38, 41, 44, 46, 49, 51, 54, 56, 58, 59, 61, 62, 62, 63
  .byte 63, 63, 62, 62, 61, 59, 58, 56, 54, 51, 49, 46, 44, 41, 38, 35
  .byte 32, 28, 25, 22, 19, 17, 14, 12, 9, 7, 5, 4, 2, 1, 1, 0
  .byte 0, 0, 1, 1, 2, 4, 5, 7, 9, 12, 14, 17, 19, 22, 25, 28
wave1:                            ; a sine with its second harmonic
  .byte 39, 43, 46, 49, 52, 54, 55, 56, 56, 56, 55, 54, 53, 51, 49, 48
  .byte 46, 44, 42, 41, 40, 39, 38, 38, 38, 38, 38, 39, 39, 39, 39, 39
  .byte 39, 39, 38, 37, 35, 33, 31, 28, 25, 22, 19, 15, 12, 9, 6, 4
  .byte 2, 0, 0, 0, 0, 0, 2, 4, 7, 10, 14, 18, 22, 26, 31, 35
